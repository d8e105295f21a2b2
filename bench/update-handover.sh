#!/usr/bin/env bash
# From "ready" (the swap script started) to the old process gone, measured in the whole update flow of
# tests/integration/x11/update-flow.sh, run RUNS times (default 5) on a private desktop. Target: at most
# 2 s; the swap script waits 10 s at most, and a new copy started sooner would hand over to the dying one.
# BUILD is a build folder (Release for figures) with these targets built: Orvantis orvantis-probe
# orvantis-icons orvantis-x-probe orvantis-update-driver (`cmake --install` of it makes the bundles).
# Usage: bench/update-handover.sh BUILD [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
runs=${2:-5}
work=$(mktemp -d /tmp/orvantis-handover-XXXXXX)
bash "$here/tests/integration/peers/xserver-start.sh" "$work/desktop" >/dev/null
trap 'bash "$here/tests/integration/peers/xserver-stop.sh" "$work/desktop"; rm -rf "$work"' EXIT
export ORVANTIS_X_STATE=$work/desktop ORVANTIS_BUILD_DIR=$build ORVANTIS_SOURCE_DIR=$here
export ORVANTIS_APP=$build/app/Orvantis
export ORVANTIS_X_PROBE=$build/tests/integration/orvantis-x-probe
export ORVANTIS_UPDATE_DRIVER=$build/tests/integration/orvantis-update-driver
export ORVANTIS_HANDOVER_OUT=$work/handover
for i in $(seq 1 "$runs"); do
  if ! bash "$here/tests/integration/x11/update-flow.sh" >"$work/run-$i.log" 2>&1; then
    cat "$work/run-$i.log"
    exit 1
  fi
done
echo "ready → old process gone over $runs runs (wall ms, CPU ms of the old copy):"
sort -n "$work/handover" | awk '{ wall[NR] = $1; cpu[NR] = $2 }
  END { printf "  min %d / %d   median %d / %d   max %d / %d\n", wall[1], cpu[1], wall[int((NR + 1) / 2)],
        cpu[int((NR + 1) / 2)], wall[NR], cpu[NR] }'
echo "  load: $(uptime)"
