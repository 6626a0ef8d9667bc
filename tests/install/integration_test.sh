#!/usr/bin/env bash
# The examples of examples/integration/, checked by the tools that read them: binkd (-d dumps
# a configuration holding the snippet and its commented filebox line), systemd-analyze verify
# (service and timer) and security (the service's sandbox rated 3.0 or better), logrotate -d,
# and the crontab's fields. A missing tool skips its check, saying so; when all are missing the
# test reports itself skipped.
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
# the toss on received TICs; the commented filebox example, made a line of the configuration
# (with a box that exists), must load too and keep its flags. The comment names the file.
if binkd=$(tool binkd); then
  checked=$((checked + 1))
  mkdir -p "$tmp/inb" "$tmp/out" "$tmp/box"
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
  node=$(sed -n 's/^#\(node .*\)/\1/p' "$src/binkd-quvix.inc")
  if [[ -z $node ]]; then
    fail "binkd-quvix.inc has no commented filebox (node) example"
  else
    box=${node##* }
    cp -- "$tmp/binkd.cfg" "$tmp/binkd-node.cfg"
    echo "${node% *} $tmp/box" >>"$tmp/binkd-node.cfg"
    if ! out=$("$binkd" -d "$tmp/binkd-node.cfg" 2>&1); then
      fail "binkd -d refuses the filebox example \"$node\":"$'\n'"$out"
    elif ! grep -q "$tmp/box .*-nr -nd" <<<"$out"; then
      fail "binkd's dump shows the filebox example without -nr -nd:"$'\n'"$out"
    fi
    [[ $box == /var/lib/ftn/* ]] || fail "the filebox example's box $box is not in the station"
  fi
  # binkd's masks ignore case: a second "*.TIC" mask would only repeat the first.
  grep -q '^exec .*\*\.TIC' "$src/binkd-quvix.inc" &&
    fail "binkd-quvix.inc repeats *.tic as *.TIC, but binkd's masks ignore case"
  grep -q '"include /etc/binkd/binkd-quvix.inc"' "$src/binkd-quvix.inc" ||
    fail "binkd-quvix.inc does not tell to include /etc/binkd/binkd-quvix.inc"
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
  grep -q '^SuccessExitStatus=75$' "$tmp/quvix-toss.service" ||
    fail "the service does not take 75 (another copy running) as success"
  out=$(cd "$tmp" && "$sa" verify --man=no ./quvix-toss.service ./quvix-toss.timer 2>&1)
  status=$?
  if [[ $status -ne 0 || -n $out ]]; then
    fail "systemd-analyze verify (exit $status):"$'\n'"$out"
  fi
  # The sandbox's exposure, 0 (safe) to 10; "OK" ends at 3.0 (systemd 250 and later).
  if ! "$sa" --help | grep -q -- '--offline'; then
    echo "SKIP systemd-analyze security: no --offline in this systemd ($("$sa" --version | head -n 1))"
  elif ! out=$(cd "$tmp" && "$sa" security --offline=yes ./quvix-toss.service 2>&1); then
    fail "systemd-analyze security --offline:"$'\n'"$out"
  else
    level=$(sed -n 's/.*Overall exposure level for quvix-toss.service: \([0-9.]*\).*/\1/p' <<<"$out")
    if [[ -z $level ]]; then
      fail "systemd-analyze security printed no exposure level:"$'\n'"$out"
    elif ! awk -v l="$level" 'BEGIN { exit !(l <= 3.0) }'; then
      fail "the service's exposure level is $level, above 3.0:"$'\n'"$(grep '✗' <<<"$out")"
    fi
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
for w in TOSS MGR AUTOHATCH OLDCHECK PURGE FILELIST; do
  [[ " $words " == *" $w "* ]] || fail "quvix.cron does not run quvix $w"
done

[[ $failed -eq 0 ]] || exit 1
echo "integration examples: $checked checks passed"
