#!/bin/bash
# How long a second launch takes to hand over to the running program and quit (target: under 2 s),
# on a private desktop (Xvfb, openbox, a session bus) with a Release build. The first copy runs with
# its window minimised; each second launch is timed from exec to exit, RUNS times.
# Last line: second_launch_median_ms=… second_launch_max_ms=… runs=…
# Usage: bench/second-launch.sh [RUNS]   (default 20)
set -euo pipefail
runs=${1:-20}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANTIS_BENCH_BUILD:-$here/build/bench}

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANTIS_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target Orvantis >/dev/null
app=$build/app/Orvantis

work=$(mktemp -d)
desktop=$work/desktop
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
  bash "$here/tests/integration/peers/xserver-stop.sh" "$desktop"
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=bench/private-desktop.sh
. "$here/bench/private-desktop.sh"
enter_private_desktop "$here" "$work"

"$app" >"$work/first.log" 2>&1 &
first=$!
# shellcheck disable=SC1091
. "$here/tests/integration/x11/find-main-window.sh"
window=$(await_main_window "$first")
[ -n "$window" ] || { echo "the first copy showed no window" >&2; exit 1; }
xdotool windowminimize --sync "$window"

times=()
for _ in $(seq 1 "$runs"); do
  begin=$(date +%s%N)
  timeout 30 "$app" >/dev/null 2>&1 || { echo "a second launch failed or hung" >&2; exit 1; }
  times+=($((($(date +%s%N) - begin) / 1000000)))
  xdotool windowminimize --sync "$window"
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
max=$(echo "$sorted" | tail -1)
echo "second_launch_median_ms=$median second_launch_max_ms=$max runs=$runs"
