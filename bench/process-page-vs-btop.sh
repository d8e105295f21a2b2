#!/bin/bash
# Whole-process CPU time of the Release program showing the process page (Ctrl+2) at its 1 s sampling,
# on a private desktop (Xvfb, openbox, a session bus), beside btop at a 1 s refresh, over the same span,
# with the machine topped up to about 1,100 processes by sleeps of its own (ended by pid afterwards).
# Both, and Xvfb (which draws the page), are measured from outside in utime + stime of /proc/PID/stat
# after a 5 s start. Target: Orvantis ≤ btop.
# With --hud: the floating HUD shown (Ctrl+Shift+H) and the main window closed (Alt+F4, the program
# stays in the tray) in place of the page. Target: Orvantis ≤ ¾ of btop.
# Last line: orvantis_cpu_s=… btop_cpu_s=… xvfb_cpu_s=… ratio=… processes=…
# Usage: bench/process-page-vs-btop.sh [--hud] [SECONDS]   (default 60)
set -euo pipefail
mode=page
if [ "${1:-}" = --hud ]; then mode=hud; shift; fi
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTIS_BENCH_BUILD:-$here/build/bench}
# shellcheck source=bench/extra-processes.sh
source "$here/bench/extra-processes.sh"
# shellcheck disable=SC1091
. "$here/bench/btop-peer.sh"
ensure_btop

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target Orvantis >/dev/null
app=$build/app/Orvantis

work=$(mktemp -d)
desktop=$work/desktop
tsock=orv-page-btop-$$
orvantis_pid=
cleanup() {
  tmux -L "$tsock" kill-server 2>/dev/null || true
  [ -n "$orvantis_pid" ] && kill "$orvantis_pid" 2>/dev/null && wait "$orvantis_pid" 2>/dev/null
  end_extra_processes
  bash "$here/tests/integration/peers/xserver-stop.sh" "$desktop"
  rm -rf "$work"
}
trap cleanup EXIT

start_extra_processes $((1100 > $(process_count) ? 1100 - $(process_count) : 0))

# shellcheck source=bench/private-desktop.sh
. "$here/bench/private-desktop.sh"
enter_private_desktop "$here" "$work"

"$app" >"$work/orvantis.log" 2>&1 &
orvantis_pid=$!
# shellcheck disable=SC1091
. "$here/tests/integration/x11/find-main-window.sh"
window=$(await_main_window "$orvantis_pid")
[ -n "$window" ] || { echo "the program showed no window" >&2; exit 1; }
if [ "$mode" = hud ]; then
  xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+shift+h
  for _ in $(seq 1 100); do
    [ -n "$(xdotool search --onlyvisible --pid "$orvantis_pid" --name '^Orvantis HUD$' 2>/dev/null)" ] && break
    sleep 0.05
  done
  [ -n "$(xdotool search --onlyvisible --pid "$orvantis_pid" --name '^Orvantis HUD$' 2>/dev/null)" ] \
    || { echo "the HUD did not show" >&2; exit 1; }
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  for _ in $(seq 1 100); do
    [ -z "$(main_window "$orvantis_pid")" ] && break
    sleep 0.05
  done
  [ -z "$(main_window "$orvantis_pid")" ] || { echo "the main window did not close" >&2; exit 1; }
else
  xdotool windowactivate --sync "$window" key --clearmodifiers ctrl+2
fi

start_btop "$tsock" "$work/btop-home"
btop_pid=$BTOP_PID
# Our own Xvfb: the second pid the desktop script wrote (after the session bus).
xvfb_pid=$(sed -n 2p "$desktop/pids")

sleep 5
o0=$(ticks "$orvantis_pid"); b0=$(ticks "$btop_pid"); x0=$(ticks "$xvfb_pid")
sleep "$seconds"
o1=$(ticks "$orvantis_pid"); b1=$(ticks "$btop_pid"); x1=$(ticks "$xvfb_pid")
rss() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$1/status"; }
echo "orvantis (pid $orvantis_pid): RSS $(rss "$orvantis_pid") kB"
echo "btop (pid $btop_pid): RSS $(rss "$btop_pid") kB"
processes=$(process_count)
echo "processes on this machine at the end: $processes"
LC_ALL=C awk -v o="$((o1 - o0))" -v b="$((b1 - b0))" -v x="$((x1 - x0))" -v t="$(getconf CLK_TCK)" -v s="$seconds" \
  -v n="$processes" 'BEGIN {
  printf "over %s s: orvantis %.2f%%, btop %.2f%%, Xvfb %.2f%% of a core\n", s, 100 * o / t / s, 100 * b / t / s, 100 * x / t / s
  printf "orvantis_cpu_s=%.2f btop_cpu_s=%.2f xvfb_cpu_s=%.2f ratio=%s processes=%d\n", o / t, b / t, x / t,
    (b > 0 ? sprintf("%.3f", o / b) : "inf"), n }'
