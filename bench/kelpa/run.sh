#!/bin/sh
# Benchmark of kelpa: a report scan and a kill scan of one area of many files.
#
#   bench/kelpa/run.sh [<kelpa binary>] [<file count>]
#
# Without a binary, kelpa is built in Release mode into build-bench/. The file count defaults
# to 100000. One file in ten is 40 days old (reported by /AGE:30); the count limit
# /FILES:50000 reports about half of the rest. The area lives in a fresh temporary directory.
set -eu

here=$(cd "$(dirname "$0")/../.." && pwd)
kelpa=${1:-}
count=${2:-100000}
if [ -z "$kelpa" ]; then
  cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$here/build-bench" --target kelpa -j"$(nproc)" >/dev/null
  kelpa="$here/build-bench/kelpa/kelpa"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir "$work/area"
(
  cd "$work/area"
  seq -f 'file%06g.zip' 1 "$count" | xargs touch -d '2 days ago'
  seq -f 'file%06g.zip' 1 10 "$count" | xargs touch -d '40 days ago'
)
cat >"$work/Kelpa.Cfg" <<CFG
LOG $work/report.log
KILL-FILE *.bak
FILEAREA $work/area /AGE:30 /FILES:50000
CFG

measure() {  # measure <label> <kelpa arguments...>
  label=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%e %M" -o "$work/time" "$kelpa" "$@" >"$work/out"
    read -r secs rss <"$work/time"
    extra=", peak RSS ${rss} KiB"
  else
    start=$(date +%s%N)
    "$kelpa" "$@" >"$work/out"
    ms=$((($(date +%s%N) - start) / 1000000))
    secs="$((ms / 1000)).$(printf '%03d' $((ms % 1000)))"
    extra=""
  fi
  lines=$(($(wc -l <"$work/report.log") - 5))
  echo "$label: $count files, $lines reported, ${secs} s$extra"
}

measure "report scan" "$work/Kelpa.Cfg"
measure "kill scan" -k "$work/Kelpa.Cfg"
echo "files left: $(ls "$work/area" | wc -l)"
