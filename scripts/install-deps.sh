#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked. apt's output goes to a log
# file, shown only when apt fails.
#
#   scripts/install-deps.sh          everything: the build, the tests, the demo, the fuzz
#                                    targets, the benchmarks and the package checks
#   scripts/install-deps.sh build    only what building, installing and packaging need
set -euo pipefail
build=(cmake g++ make zlib1g-dev libgtest-dev python3 libisal-dev dpkg-dev file)
# The real peers of the interoperability tests (binkd, crashmail), the archivers of the demo and
# the scenarios, the benchmarks' tools, the checkers of the manual pages, the integration
# examples and the package, and clang with its fuzzer runtime.
tests=(zip unzip binkd crashmail strace time man-db logrotate systemd lintian clang
  libclang-rt-dev)
case ${1:-all} in
  all) packages=("${build[@]}" "${tests[@]}") ;;
  build) packages=("${build[@]}") ;;
  *)
    echo "usage: $0 [all|build]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
log=${TMPDIR:-/tmp}/quvix-install-deps.log
echo "installing: ${missing[*]} (apt's output in $log)"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
  >"$log" 2>&1; then
  echo "apt-get failed; its output:"
  cat -- "$log"
  exit 1
fi
