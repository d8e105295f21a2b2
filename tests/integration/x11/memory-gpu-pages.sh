#!/usr/bin/env bash
# The memory and GPU pages in the real window, reached through the View menu's keys, with a screenshot
# of each for a person to look at (in ORVANTIS_SCREENSHOTS).
. "$(dirname "$0")/lib.sh"

shots=${ORVANTIS_SCREENSHOTS:-$T/screens}
mkdir -p "$shots"
start_app A
A=$APP_PID
wait_main_window "$A"
W=$(main_window "$A")
sleep 1
import -window "$W" "$shots/main-window-overview.png"
xdotool windowactivate --sync "$W" 2>/dev/null || true
# View > Memory (Ctrl+4), then View > GPU (Ctrl+5).
xdotool key --window "$W" ctrl+4
sleep 2
import -window "$W" "$shots/main-window-memory.png"
xdotool key --window "$W" ctrl+5
sleep 2
import -window "$W" "$shots/main-window-gpu.png"
check "both screenshots were taken" "[ -s '$shots/main-window-memory.png' ] && [ -s '$shots/main-window-gpu.png' ]"
# The page area right of the sidebar differs between the three pages.
page() { convert "$1" -crop 600x300+400+150 rgb:- | md5sum; }
o=$(page "$shots/main-window-overview.png")
m=$(page "$shots/main-window-memory.png")
g=$(page "$shots/main-window-gpu.png")
check "Ctrl+4 showed another page than the overview" "[ '$o' != '$m' ]"
check "Ctrl+5 showed another page than the memory page" "[ '$m' != '$g' ]"
