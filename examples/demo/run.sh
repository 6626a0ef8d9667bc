#!/usr/bin/env bash
# Builds a fresh demo station from examples/demo, tosses its sample inbound with quvix,
# shows what came out, and lets kelpa report on the station's file areas.
#
#   examples/demo/run.sh <quvix binary> <station directory> [<kelpa binary>]
#
# The station directory is replaced on every run (only a directory that this script made
# earlier, or an empty one, is ever removed). kelpa defaults to kelpa/kelpa beside quvix,
# where the CMake build puts it. Needs bash and coreutils only.
set -euo pipefail

usage() {
  echo "usage: $0 <quvix binary> <station directory> [<kelpa binary>]" >&2
  exit 2
}
[[ $# -ge 2 && -n $1 && -n $2 ]] || usage

src=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
templates=$(cd "$src/../templates" && pwd)
quvix=$(realpath -- "$1")
target=$(realpath -m -- "$2")
kelpa=${3:-$(dirname -- "$quvix")/kelpa/kelpa}
marker=.demo-station

[[ -x $quvix && -f $quvix ]] || { echo "$0: no quvix program at $1" >&2; exit 1; }
case $target in
  / | "$src" | "$src"/*) echo "$0: refusing to use $target as the station" >&2; exit 1 ;;
esac
if [[ -e $target ]]; then
  if [[ ! -d $target ]] || { [[ -n $(ls -A -- "$target") ]] && [[ ! -e $target/$marker ]]; }; then
    echo "$0: $target exists and is no demo station; not touching it" >&2
    exit 1
  fi
  rm -rf -- "$target"
fi

# The files under a directory, one a line.
files() {
  local f
  for f in "$1"/**; do
    if [[ -f $f ]]; then printf '%s\n' "$f"; fi
  done
}

section() { printf '\n===== %s =====\n' "$*"; }

# Text files of the station with their CR LF or CR line ends shown as plain lines.
show() {
  local f
  for f in "$@"; do
    printf -- '--- %s\n' "${f#"$target"/}"
    tr -d '\n' <"$f" | tr '\r' '\n'
    printf '\n'
  done
}

# A stored message's text: CR ends a line, a ^A (kludge) is shown as "@".
show_message_text() {
  tr '\r\001' '\n@'
  printf '\n'
}

# --- a fresh copy of the station, its paths filled in -------------------------------------
mkdir -p -- "$target"
cp -R -- "$src"/. "$target"/
rm -f -- "$target"/*.sh
touch -- "$target/$marker"
# Pattern substitution with a quoted replacement: '&' or '\' in the path stay as they are.
for f in QUVIX.CTL links.ctl areas.ctl; do
  out=
  while IFS= read -r line || [[ -n $line ]]; do
    out+="${line//\{STATION\}/"$target"}"$'\n'
  done <"$target/$f"
  printf '%s' "$out" >"$target/$f"
done
mkdir -p -- "$target/netmail" "$target/reports"
cp -- "$templates"/*.html "$templates"/allfiles.txt "$target/templates/"
# Old news for kelpa to report; the inbound arrived just now.
touch -d '45 days ago' -- "$target/areas/demo.news/oldnews.txt"
touch -- "$target"/in/*
ln -s -- "$quvix" "$target/quvix"

cd -- "$target"
shopt -s globstar nullglob

section "the station before the toss: $target"
ls -l in

section "./quvix TOSS"
./quvix TOSS

section "./quvix AUTOHATCH: the first portion of hatch/ into DEMO.TOOLS"
./quvix AUTOHATCH
show "$target/areas/demo.tools/DEMO.TOOLS.qvx"

section "the log (quvix.log)"
cat quvix.log

section "the file areas"
for f in areas/**; do
  if [[ -f $f ]]; then printf '%8s  %s\n' "$(wc -c <"$f")" "$f"; fi
done
show areas/*/files.bbs

section "areas.ctl, with the block appended for the area that the uplink created"
tr -d '\r' <areas.ctl

section "the BinkleyTerm-style outbound (out/): flow files and TICs for the uplink"
files out
for f in out/**/*.?lo out/**/*.[tT][iI][cC]; do show "$target/$f"; done

section "the T-Mail file boxes (boxes/): the downlink's box and the point's hold box"
files boxes

section "refused: the bad directory (bad/)"
files bad

section "the received TICs kept in tics/"
files tics

section "announcement packets (pkt/)"
for f in pkt/*.pkt; do
  printf -- '--- %s (%s bytes: a 58-byte header, then the messages)\n' "$f" "$(wc -c <"$f")"
  # A packed message: a binary head, the date, to, from and subject each ended by a zero
  # byte, then the text from "AREA:" to the next zero byte.
  rest=$(tail -c +59 "$f" | tr '\r\001\000' '\n@\036')
  while [[ $rest == *AREA:* ]]; do
    head=${rest%%AREA:*}
    head=${head%$'\036'}
    subject=${head##*$'\036'}
    head=${head%$'\036'*}
    from=${head##*$'\036'}
    head=${head%$'\036'*}
    to=${head##*$'\036'}
    rest=${rest#*AREA:}
    printf 'message from "%s" to "%s", subject "%s":\n' "$from" "$to" "$subject"
    printf 'AREA:%s\n' "${rest%%$'\036'*}"
    rest=${rest#*$'\036'}
  done
done

section "announcement netmail (netmail/)"
for f in netmail/*.msg; do
  printf -- '--- %s: from "%s" to "%s", subject "%s"\n' "$f" \
    "$(head -c 36 "$f" | tr -d '\000')" "$(head -c 72 "$f" | tail -c 36 | tr -d '\000')" \
    "$(head -c 144 "$f" | tail -c 72 | tr -d '\000')"
  tail -c +191 "$f" | show_message_text
done

section "./quvix MGR: the point's request and the downlink's %INFO and %AVAIL in netmail/in/, answered in netmail/out/"
./quvix MGR
sed -n '/( Mgr )/,$p' quvix.log
for f in netmail/out/*.msg; do
  printf -- '--- %s: from "%s" to "%s", subject "%s"\n' "$f" \
    "$(head -c 36 "$f" | tr -d '\000')" "$(head -c 72 "$f" | tail -c 36 | tr -d '\000')" \
    "$(head -c 144 "$f" | tail -c 72 | tr -d '\000')"
  tail -c +191 "$f" | tr -d '\n' | show_message_text
done

section "announcement text files (reports/)"
for f in reports/*; do show "$target/$f"; done

section "./quvix EXPORT templates/arealist.tpl: the area list as text"
./quvix EXPORT templates/arealist.tpl
show "$target/reports/arealist.txt"

section "./quvix OLDCHECK: the point's files are younger than its OldCheckDays (14), so they stay"
./quvix OLDCHECK
sed -n '/( OldCheck )/,$p' quvix.log

section "web pages: the area list (EXPORT) and the new files as HTML"
# The area list through the EXPORT template, into fileareas.html of the station.
./quvix EXPORT templates/arealist.html
show "$target/fileareas.html"
# FILESTEMPLATE serves every announcement, so the new files as a web page come from a second
# station in web/: the same station and inbound, announcing only as a Text file through the
# HTML template.
web=$target/web
mkdir -p -- "$web"
cp -R -- "$src"/. "$web"/
rm -f -- "$web"/*.sh "$web"/Kelpa.Cfg
cp -- "$templates"/*.html "$web/templates/"
out=
in_block=0
while IFS= read -r line || [[ -n $line ]]; do
  # The demo's ANNOUNCE blocks stay out; one Text block for the page comes instead.
  if [[ $line == ANNOUNCE* ]]; then in_block=1; fi
  if [[ $in_block -eq 0 ]]; then out+="${line//\{STATION\}/"$web"}"$'\n'; fi
  if [[ $in_block -eq 1 && $line == "}"* ]]; then in_block=0; fi
done <"$src/QUVIX.CTL"
out+='FILESTEMPLATE "newfiles.html"'$'\n''ANNOUNCE Text'$'\n''{'$'\n''  ANNOUNCETYPE NEWFILES'
out+=$'\n''  SORTTYPE AREA'$'\n''  TEXTFILENAME "'"$web"'/newfiles.html"'$'\n''}'$'\n'
printf '%s' "$out" >"$web/QUVIX.CTL"
for f in links.ctl areas.ctl; do
  out=
  while IFS= read -r line || [[ -n $line ]]; do
    out+="${line//\{STATION\}/"$web"}"$'\n'
  done <"$src/$f"
  printf '%s' "$out" >"$web/$f"
done
touch -- "$web"/in/*
ln -s -- "$quvix" "$web/quvix"
(cd -- "$web" && ./quvix TOSS >toss.out)
show "$web/newfiles.html"

section "./quvix FILELIST: every file of the file areas with its description, as text and as a web page"
./quvix FILELIST templates/allfiles.txt
show "$target/filelist.txt"
./quvix FILELIST templates/allfiles.html
show "$target/filelist.html"
sed -n '/( FileList )/,/( Shutdown )/p' quvix.log

section "kelpa, report mode, on the file areas (Kelpa.Cfg)"
if [[ -x $kelpa ]]; then
  ln -s -- "$(realpath -- "$kelpa")" kelpa
  ./kelpa
  if [[ -e kelpa.log ]]; then
    show "$target/kelpa.log"
  fi
else
  echo "no kelpa program at $kelpa; build the kelpa target to see this part"
fi

section "done"
echo "The station stays in $target; look around. Its configuration files are the ones of"
echo "$src with the station's path filled in."
