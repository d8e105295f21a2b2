#!/bin/bash
# The whole program's own CPU cost when it shows nothing new, beside btop at a 1 s refresh, in three
# states, each over the same SECONDS for both: the window on a page that shows nothing new (the system
# information page, Ctrl+0), the window minimised, and only the tray icon (window closed, keep-running
# on). The overview, the page a start opens and which changes every second, is measured first for
# comparison. A private desktop (Xvfb, openbox, trayer, a
# session bus) and a Release build; CPU time is utime + stime from /proc/PID/stat, after a settle.
# One line per state: STATE orvantis_cpu_s=… btop_cpu_s=… ratio=… (Orvantis / btop; target ≤ 0.5).
# Usage: bench/idle-vs-btop.sh [SECONDS]   (default 60)
#        ORVANTIS_BENCH_APP=/path/to/Orvantis measures that binary instead of building one.
set -euo pipefail
seconds=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTIS_BENCH_BUILD:-$here/build/bench}
app=${ORVANTIS_BENCH_APP:-}

# shellcheck disable=SC1091
. "$here/bench/btop-peer.sh"
ensure_btop

if [ -z "$app" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTIS_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j4 --target Orvantis >/dev/null
  app=$build/app/Orvantis
fi

work=$(mktemp -d)
desktop=$work/desktop
tsock=orv-idle-$$
orvantis_pid=
cleanup() {
  tmux -L "$tsock" kill-server 2>/dev/null || true
  [ -n "$orvantis_pid" ] && kill "$orvantis_pid" 2>/dev/null && wait "$orvantis_pid" 2>/dev/null
  bash "$here/tests/integration/peers/xserver-stop.sh" "$desktop"
  rm -rf "$work"
}
trap cleanup EXIT

bash "$here/tests/integration/peers/xserver-start.sh" "$desktop" >/dev/null
# shellcheck disable=SC1091
. "$desktop/env"
unset QT_QPA_PLATFORM
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run XDG_CACHE_HOME=$work/home/.cache
# The update check a start schedules goes to a closed local port.
export ORVANTIS_UPDATE_FEED_URL=http://127.0.0.1:9/manifest.json
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

start_btop "$tsock" "$work/btop"
btop_pid=$BTOP_PID

"$app" >"$work/orvantis.log" 2>&1 &
orvantis_pid=$!
# shellcheck disable=SC1091
. "$here/tests/integration/x11/find-main-window.sh"
window=$(await_main_window "$orvantis_pid")
[ -n "$window" ] || { echo "Orvantis showed no window" >&2; exit 1; }

measure() { # measure STATE: both processes over the same $seconds, after 5 s to settle
  sleep 5
  kill -0 "$orvantis_pid" || { echo "Orvantis ended in state $1" >&2; exit 1; }
  local o0 b0 o1 b1
  o0=$(ticks "$orvantis_pid"); b0=$(ticks "$btop_pid")
  sleep "$seconds"
  o1=$(ticks "$orvantis_pid"); b1=$(ticks "$btop_pid")
  LC_ALL=C awk -v n="$1" -v o="$((o1 - o0))" -v b="$((b1 - b0))" -v t="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN {
    printf "%-9s orvantis %.2f%% of a core, btop %.2f%%: orvantis_cpu_s=%.2f btop_cpu_s=%.2f ratio=%s\n",
      n, 100 * o / t / s, 100 * b / t / s, o / t, b / t, (b > 0 ? sprintf("%.3f", o / b) : "inf") }'
}

measure overview
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+0
measure window
xdotool windowminimize --sync "$window"
measure minimised
# Back, then closed: keep-running is on by default and trayer hosts the icon.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowmap --sync "$window"
sleep 1
xdotool key --clearmodifiers alt+F4 # openbox closes the active window politely
for _ in $(seq 1 100); do
  [ -z "$(main_window "$orvantis_pid")" ] && break
  sleep 0.05
done
[ -z "$(main_window "$orvantis_pid")" ] || { echo "the window did not close" >&2; exit 1; }
measure tray
echo "processes on this machine at the end: $(ls -d /proc/[0-9]* 2>/dev/null | wc -l)"
