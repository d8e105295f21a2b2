#!/usr/bin/env bash
# The main window as the window manager sees it, and a screenshot of each sidebar state for a person to
# look at (in ORVANTIS_SCREENSHOTS).
. "$(dirname "$0")/lib.sh"

shots=${ORVANTIS_SCREENSHOTS:-$T/screens}
mkdir -p "$shots"
start_app A
A=$APP_PID
wait_main_window "$A"
W=$(main_window "$A")
check "WM_CLASS is Orvantis, Orvantis" "xprop -id $W WM_CLASS | grep -q '= \"Orvantis\", \"Orvantis\"'"
check "the window opens at 1360 x 860" "xwininfo -id $W | grep -q 'Width: 1360' && xwininfo -id $W | grep -q 'Height: 860'"
check "the minimum size is 1080 x 700" "xprop -id $W WM_NORMAL_HINTS | grep -q 'minimum size: 1080 by 700'"
check "the title is Orvantis" "xprop -id $W _NET_WM_NAME | grep -q '= \"Orvantis\"'"

sleep 1
import -window "$W" "$shots/main-window-sidebar-expanded.png"
# The sidebar toggle is the toolbar's first button, at its leading end.
xdotool mousemove --window "$W" 22 20 click 1
sleep 0.8
import -window "$W" "$shots/main-window-sidebar-collapsed.png"
check "both screenshots were taken" "[ -s '$shots/main-window-sidebar-expanded.png' ] && [ -s '$shots/main-window-sidebar-collapsed.png' ]"
a=$(convert "$shots/main-window-sidebar-expanded.png" -crop 200x300+80+150 rgb:- | md5sum)
b=$(convert "$shots/main-window-sidebar-collapsed.png" -crop 200x300+80+150 rgb:- | md5sum)
check "the toggle changed the sidebar" "[ '$a' != '$b' ]"
