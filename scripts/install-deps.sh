#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the demo and the package need, when they
# are missing. apt's output goes to a log file, shown only when apt fails.
set -euo pipefail
packages=(cmake g++ make zlib1g-dev libgtest-dev zip unzip binkd crashmail python3 strace
  time libisal-dev dpkg-dev file man-db logrotate)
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
