#!/usr/bin/env bash
# The Debian package and the install rules, as a sysop meets them: build the package with
# CPack, check its control fields, run lintian on it (when installed), unpack it into a scratch
# root (dpkg -x), check that the documentation, the templates and the demo station are there,
# run the shipped demo with the unpacked programs and toss a copy of it with the unpacked
# /usr/bin/quvix started by its plain name and QUVIX_HOME; install with DESTDIR and check what
# lands where. Skipped when dpkg-deb or cpack is missing.
#
#   package_test.sh <source dir> <build dir>
set -uo pipefail
src=$1
build=$2
for t in dpkg-deb cpack; do
  command -v "$t" >/dev/null || { echo "SKIP: $t is not installed (scripts/install-deps.sh)"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

version=$(sed -n 's/.*kVersionShort\[\] = "\([^"]*\)".*/\1/p' "$src/quvix/foundation/version.h")
arch=$(dpkg --print-architecture)
if ! out=$(cpack --config "$build/CPackConfig.cmake" -B "$tmp/pkg" 2>&1); then
  echo "FAIL: cpack:"; echo "$out"; exit 1
fi
deb=$tmp/pkg/quvix_${version}_${arch}.deb
[[ -f $deb ]] || { echo "FAIL: no $deb; cpack made: $(ls "$tmp/pkg")"; exit 1; }

# Control fields: name, the program's version, shared-library dependencies (zlib among them),
# the archivers recommended, a summary and a long description.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == quvix ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version), the program's $version"
[[ $(field Depends) == *"zlib1g ("* && $(field Depends) == *libc6* ]] ||
  fail "Depends lacks zlib1g or libc6: $(field Depends)"
[[ $(field Recommends) == "zip, unzip" ]] || fail "Recommends: $(field Recommends)"
[[ $(field Description | wc -l) -ge 3 ]] || fail "no long description: $(field Description)"
# A library the programs link gets its package into Depends (ISA-L when the build found it).
if command -v readelf >/dev/null && readelf -d "$build/quvix" | grep -q 'NEEDED.*libisal'; then
  [[ $(field Depends) == *"libisal2 ("* ]] || fail "quvix links ISA-L, Depends lacks libisal2: $(field Depends)"
fi

# lintian: no error (its informational tags, such as the hardening notes, are not errors).
if command -v lintian >/dev/null; then
  lint=$(lintian "$deb" 2>&1 | grep -v 'running with root privileges')
  grep -q '^E: ' <<<"$lint" && fail "lintian reports errors:"$'\n'"$lint"
else
  echo "SKIP lintian: not installed (scripts/install-deps.sh installs it)"
fi

root=$tmp/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
for f in usr/bin/quvix usr/bin/kelpa usr/share/man/man1/quvix.1.gz usr/share/man/man1/kelpa.1.gz \
  usr/share/man/man5/quvix.ctl.5.gz usr/share/doc/quvix/README.md \
  usr/share/doc/quvix/examples/reference/QUVIX.CTL usr/share/doc/quvix/examples/reference/areas.ctl \
  usr/share/doc/quvix/examples/reference/links.ctl usr/share/doc/quvix/examples/reference/COMPRESS.CFG \
  usr/share/doc/quvix/examples/templates/arealist.html \
  usr/share/doc/quvix/examples/templates/newfiles.html \
  usr/share/doc/quvix/examples/templates/allfiles.txt \
  usr/share/doc/quvix/examples/templates/allfiles.html \
  usr/share/doc/quvix/examples/integration/binkd-quvix.inc \
  usr/share/doc/quvix/examples/integration/quvix-toss.service \
  usr/share/doc/quvix/examples/reference/Kelpa.Cfg usr/share/doc/quvix/examples/demo/Kelpa.Cfg \
  usr/share/doc/quvix/copyright usr/share/doc/quvix/changelog.gz \
  usr/share/man/man5/quvix-templates.5.gz; do
  [[ -f $root/$f ]] || fail "the package has no /$f"
done
# Every template that the demo's QUVIX.CTL names, the manager's answers among them, is shipped
# in the demo's TEMPLATEDIR.
demo=$root/usr/share/doc/quvix/examples/demo
named=$(sed -n 's/^[A-Z]*TEMPLATE[[:space:]]*"\([^"]*\)".*/\1/p' "$src/examples/demo/QUVIX.CTL")
for t in $named help.tpl bad.tpl list.tpl query.tpl pause.tpl resume.tpl; do
  [[ -f $demo/templates/$t ]] || fail "the package has no demo template $t"
done
# The changelog's latest entry is the program's version.
top=$(gzip -dc "$root/usr/share/doc/quvix/changelog.gz" | head -n 1)
[[ $top == "quvix ($version) "* ]] || fail "changelog.gz begins \"$top\", not the version $version"
grep -q '^License: Expat' "$root/usr/share/doc/quvix/copyright" ||
  fail "the copyright file names no licence"
if command -v man >/dev/null; then
  for page in man1/quvix.1.gz man1/kelpa.1.gz man5/quvix.ctl.5.gz man5/quvix-templates.5.gz; do
    err=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page" 2>&1 >/dev/null)
    [[ -z $err ]] || fail "man -l $page: $err"
  done
fi

# The shipped demo runs as the README says, with the unpacked programs.
if ! out=$(bash "$demo/run.sh" "$root/usr/bin/quvix" "$tmp/demo-run" "$root/usr/bin/kelpa" 2>&1); then
  fail "the shipped demo's run.sh failed:"$'\n'"$out"
elif ! grep -q 'Restricted file - need to be killed' <<<"$out"; then
  fail "the shipped demo's run.sh shows no kelpa report:"$'\n'"$out"
fi

# A copy of the shipped demo station, tossed by the unpacked program started as "quvix"
# through PATH, from /.
station=$tmp/station
cp -R -- "$demo" "$station"
rm -f -- "$station"/*.sh
for f in QUVIX.CTL links.ctl areas.ctl; do
  sed -i "s|{STATION}|$station|g" "$station/$f"
done
mkdir -p -- "$station/netmail" "$station/reports"
out=$(cd / && env PATH="$root/usr/bin:/usr/bin:/bin" QUVIX_HOME="$station" quvix TOSS 2>&1)
grep -q 'Quvix Tic 1' <<<"$out" || fail "no banner from the installed quvix:"$'\n'"$out"
[[ -f $station/areas/demo.news/news1201.txt ]] || fail "news1201.txt was not filed"
[[ -f $station/areas/demo.tools/demotl10.zip ]] || fail "demotl10.zip was not filed"
grep -q -- '--- ( Shutdown ) ---' "$station/quvix.log" ||
  fail "the toss did not end normally; output:"$'\n'"$out"$'\n'"log:"$'\n'"$(cat "$station/quvix.log")"
[[ ! -e $root/usr/bin/error.log && ! -e $root/usr/bin/quvix.log ]] ||
  fail "the installed quvix wrote beside its program file"
"$root/usr/bin/kelpa" -h >/dev/null || fail "the installed kelpa -h failed"
"$root/usr/bin/kelpa" --version >/dev/null || fail "the installed kelpa --version failed"

# cmake --install with DESTDIR and a prefix.
if ! out=$(DESTDIR="$tmp/dest" cmake --install "$build" --prefix /usr/local 2>&1); then
  fail "cmake --install:"$'\n'"$out"
fi
for f in bin/quvix bin/kelpa share/man/man5/quvix.ctl.5.gz share/doc/quvix/examples/reference/QUVIX.CTL; do
  [[ -f $tmp/dest/usr/local/$f ]] || fail "DESTDIR install has no /usr/local/$f"
done

[[ $failed -eq 0 ]] || exit 1
echo "package $(basename "$deb"): installs and tosses the demo station"
