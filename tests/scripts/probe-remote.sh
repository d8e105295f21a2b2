#!/bin/bash
# orvantis-probe --remote against the test sshd: INIT records and one full tick as JSON; a refused key
# exits non-zero with the classified text. Usage: probe-remote.sh PROBE SSHD_DIR
set -euo pipefail
probe=$1; W=$2; port=$(cat "$W/port")
out=$(ORVANTIS_SSH_PROGRAM="$W/ssh" "$probe" --remote orvssh@127.0.0.1 --port "$port" --identity "$W/client_ed25519" --json)
printf '%s' "$out" | python3 -c '
import json, os, sys
report = json.load(sys.stdin)
assert report["hardware"]["logicalCores"] == os.cpu_count(), report["hardware"]
assert report["profile"]["computerName"] == os.uname().nodename, report["profile"]
tick = report["tick"]
assert tick["latencyMs"] >= 1, tick["latencyMs"]
assert tick["cpu"] is not None and tick["memory"]["totalBytes"] > 0
assert any(p["name"] == "sshd" for p in tick["processes"]), "no sshd among the remote processes"
'
set +e
err=$(ORVANTIS_SSH_PROGRAM="$W/ssh" "$probe" --remote orvssh@127.0.0.1 --port "$port" --identity "$W/stranger_ed25519" --json 2>&1 >/dev/null)
rc=$?
set -e
[ "$rc" -ne 0 ] || { echo "a refused key exited 0"; exit 1; }
case "$err" in
  *"SSH authentication failed."*"Permission denied (publickey,password)."*) ;;
  *) echo "unexpected error text: $err"; exit 1 ;;
esac
echo "probe --remote ok"
