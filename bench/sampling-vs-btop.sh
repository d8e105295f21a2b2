#!/bin/bash
# Whole-process CPU time of Orvantis's sampling loop (a sample every second, processes every 2 s,
# ports every 3 s, slow metrics every 30 s) beside btop at a 1 s refresh, over the same 60 s on this
# machine. Both are measured from outside, from utime + stime in /proc/PID/stat, after a 3 s start.
# Last line: orvantis_cpu_s=… btop_cpu_s=… ratio=… processes=… (ratio = Orvantis / btop; the target is
# ≤ 0.5; processes = the count measured on this machine at the end).
# Usage: bench/sampling-vs-btop.sh [SECONDS] [EXTRA_PROCESSES]
#   SECONDS          the measured span (default 60)
#   EXTRA_PROCESSES  sleeps started beside the usual processes before the measurement (default 0), ended by
#                    pid afterwards: 1000 gives about 1,100 processes on a quiet machine
set -euo pipefail
seconds=${1:-60}
extra=${2:-0}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/extra-processes.sh
source "$here/bench/extra-processes.sh"
build=${ORVANTIS_BENCH_BUILD:-$here/build/bench}

# shellcheck disable=SC1091
. "$here/bench/btop-peer.sh"
ensure_btop

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target bench_local_backend >/dev/null

work=$(mktemp -d)
tsock=orv-btop-$$
orvantis_pid=
cleanup() {
  tmux -L "$tsock" kill-server 2>/dev/null || true
  [ -n "$orvantis_pid" ] && kill "$orvantis_pid" 2>/dev/null || true
  end_extra_processes
  rm -rf "$work"
}
trap cleanup EXIT
start_extra_processes "$extra"

start_btop "$tsock" "$work/home"
btop_pid=$BTOP_PID

ORVANTIS_SAMPLING_LOOP_SECONDS=$((seconds + 10)) "$build/bench/bench_local_backend" \
  --benchmark_filter='^samplingLoop' >"$work/orvantis.log" 2>&1 &
orvantis_pid=$!

sleep 3
o0=$(ticks "$orvantis_pid"); b0=$(ticks "$btop_pid")
sleep "$seconds"
o1=$(ticks "$orvantis_pid"); b1=$(ticks "$btop_pid")
rss() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }
echo "orvantis sampling loop (pid $orvantis_pid): RSS $(rss "$orvantis_pid") kB"
echo "btop (pid $btop_pid): RSS $(rss "$btop_pid") kB"
processes=$(process_count)
echo "processes on this machine at the end: $processes"
LC_ALL=C awk -v o="$((o1 - o0))" -v b="$((b1 - b0))" -v t="$(getconf CLK_TCK)" -v s="$seconds" -v n="$processes" 'BEGIN {
  printf "over %s s: orvantis %.2f%% of a core, btop %.2f%% of a core\n", s, 100 * o / t / s, 100 * b / t / s
  printf "orvantis_cpu_s=%.2f btop_cpu_s=%.2f ratio=%s processes=%d\n", o / t, b / t, (b > 0 ? sprintf("%.3f", o / b) : "inf"), n }'
