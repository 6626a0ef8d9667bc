#!/usr/bin/env bash
# Writes the TICs of the demo station's sample inbound (in/*.tic) for the data files
# in in/, with their sizes and CRC-32 values. Run it after changing a data file; the
# TICs are kept in the repository, so the demo itself needs nothing but bash.
# The CRC-32 is the one gzip stores in its trailer (the last eight bytes: CRC, size).
set -euo pipefail
cd "$(dirname "$0")/in"

crc32() {
  local b
  b=($(gzip -c -n "$1" | tail -c 8 | head -c 4 | od -An -tx1))
  printf '%s%s%s%s' "${b[3]}" "${b[2]}" "${b[1]}" "${b[0]}" | tr 'a-f' 'A-F'
}

# tic name, file, area, sender, password, description lines (separated by "|")
tic() {
  local name=$1 file=$2 area=$3 from=$4 pw=$5 desc=$6 line
  {
    printf 'Area %s\r\n' "$area"
    printf 'File %s\r\n' "$file"
    IFS='|' read -r -a lines <<<"$desc"
    for line in "${lines[@]}"; do printf 'Desc %s\r\n' "$line"; done
    printf 'Origin %s\r\n' "$from"
    printf 'From %s\r\n' "$from"
    printf 'To 2:5020/1\r\n'
    printf 'Size %s\r\n' "$(wc -c <"$file" | tr -d ' ')"
    printf 'Crc %s\r\n' "$(crc32 "$file")"
    printf 'Created by the demo inbound script\r\n'
    printf 'Path %s 1797933600 Tue Dec 22 10:00:00 2026 UTC+0000\r\n' "$from"
    printf 'Seenby %s\r\n' "$from"
    printf 'Seenby 2:5020/1\r\n'
    printf 'Pw %s\r\n' "$pw"
  } >"$name"
}

rm -f ./*.tic
tic ab120001.tic news1201.txt DEMO.NEWS 2:5020/10 UPLINK "Network news, December 2026"
tic ab120002.tic demotl10.zip DEMO.TOOLS 2:5020/10 UPLINK "demotool 1.0"
tic ab120003.tic sunset.txt DEMO.ART 2:5020/10 UPLINK "ASCII art: a sunset|over the sea"
tic cd450001.tic weekly.txt DEMO.NEWS 2:5020/20 DOWNLINK "Weekly report of 2:5020/20"
tic cd450002.tic junk.txt DEMO.TOOLS 2:5020/20 GUESSED "A file with a wrong password"
ls -l
