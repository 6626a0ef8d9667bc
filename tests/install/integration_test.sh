#!/usr/bin/env bash
# The examples of examples/integration/, checked by the tools that read them: binkd (-d dumps
# a configuration holding the snippet), systemd-analyze verify (service and timer), logrotate
# -d, and the crontab's fields. A missing tool skips its check; when all are missing the test
# reports itself skipped.
#
#   integration_test.sh <source dir> <quvix binary>
set -uo pipefail
src=$1/examples/integration
quvix=$2
tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
failed=0
checked=0
fail() { echo "FAIL: $*"; failed=1; }
tool() { command -v "$1" || { [[ -x /usr/sbin/$1 ]] && echo "/usr/sbin/$1"; }; }

# binkd: a minimal configuration that includes the snippet must load, and its dump must show
# the toss on received TICs.
if binkd=$(tool binkd); then
  checked=$((checked + 1))
  mkdir -p "$tmp/inb" "$tmp/out"
  cat >"$tmp/binkd.cfg" <<CFG
domain fidonet $tmp/out 2
address 2:5020/1@fidonet
sysname "Integration test"
sysop "Sysop"
location "Nowhere"
nodeinfo 115200,TCP,BINKP
inbound $tmp/inb
inbound-nonsecure $tmp/inb
include $src/binkd-quvix.inc
CFG
  if ! out=$("$binkd" -d "$tmp/binkd.cfg" 2>&1); then
    fail "binkd -d refuses a configuration holding binkd-quvix.inc:"$'\n'"$out"
  elif ! grep -q '"/usr/bin/env QUVIX_HOME=/var/lib/ftn /usr/bin/quvix TOSS" on "\*.tic"' \
      <<<"$out"; then
    fail "binkd's dump shows no exec of quvix TOSS on *.tic:"$'\n'"$out"
  fi
else
  echo "SKIP binkd: not installed"
fi

# systemd: the pair verifies without a message. verify wants the program of ExecStart to
# exist, so the copies run the built quvix.
if sa=$(tool systemd-analyze); then
  checked=$((checked + 1))
  sed "s|/usr/bin/quvix|$quvix|" "$src/quvix-toss.service" >"$tmp/quvix-toss.service"
  cp -- "$src/quvix-toss.timer" "$tmp/"
  grep -q '^Type=oneshot$' "$tmp/quvix-toss.service" || fail "the service is not oneshot"
  grep -q '^ProtectSystem=strict$' "$tmp/quvix-toss.service" || fail "no ProtectSystem=strict"
  out=$(cd "$tmp" && "$sa" verify --man=no ./quvix-toss.service ./quvix-toss.timer 2>&1)
  status=$?
  if [[ $status -ne 0 || -n $out ]]; then
    fail "systemd-analyze verify (exit $status):"$'\n'"$out"
  fi
else
  echo "SKIP systemd-analyze: not installed"
fi

# logrotate: the file parses in debug mode (which rotates nothing).
if lr=$(tool logrotate); then
  checked=$((checked + 1))
  if ! out=$("$lr" -d -s "$tmp/logrotate.state" "$src/quvix.logrotate" 2>&1); then
    fail "logrotate -d quvix.logrotate:"$'\n'"$out"
  elif grep -q '^error:' <<<"$out"; then
    fail "logrotate -d reports an error:"$'\n'"$out"
  fi
else
  echo "SKIP logrotate: not installed"
fi

# The crontab (cron.d form): variables, or five time fields in range, a user and a command
# that runs quvix with a command word of its usage text; every scheduled word appears.
checked=$((checked + 1))
words=""
lineno=0
while IFS= read -r line || [[ -n $line ]]; do
  lineno=$((lineno + 1))
  [[ -z ${line// /} || $line == \#* || $line =~ ^[A-Z_]+= ]] && continue
  read -r m h dom mon dow user cmd <<<"$line"
  ok=1
  for spec in "$m:0:59" "$h:0:23" "$dom:1:31" "$mon:1:12" "$dow:0:7"; do
    IFS=: read -r field lo hi <<<"$spec"
    [[ $field =~ ^(\*|[0-9]+(-[0-9]+)?)(/[0-9]+)?(,[0-9]+(-[0-9]+)?)*$ ]] || ok=0
    for n in $(grep -o '[0-9]\+' <<<"${field%%/*}"); do
      ((n >= lo && n <= hi)) || ok=0
    done
  done
  [[ -n $user && $cmd =~ ^quvix\ ([A-Z]+) ]] || ok=0
  [[ $ok -eq 1 ]] || fail "quvix.cron line $lineno is no valid cron.d line: $line"
  words+=" ${BASH_REMATCH[1]}"
done <"$src/quvix.cron"
for w in TOSS MGR AUTOHATCH OLDCHECK PURGE; do
  [[ " $words " == *" $w "* ]] || fail "quvix.cron does not run quvix $w"
done

[[ $failed -eq 0 ]] || exit 1
echo "integration examples: $checked checks passed"
