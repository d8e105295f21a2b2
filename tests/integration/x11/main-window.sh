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
# The 1080 x 700 minimum belongs to the content: the menu bar and the toolbar come on top of it.
read -r MIN_W MIN_H < <(xprop -id "$W" WM_NORMAL_HINTS | sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
check "the minimum width is 1080" "[ '${MIN_W:-0}' -eq 1080 ]"
check "the minimum height leaves 700 below the menu bar and the toolbar" "[ '${MIN_H:-0}' -gt 700 ]"
check "the title is Orvantis" "xprop -id $W _NET_WM_NAME | grep -q '= \"Orvantis\"'"

sleep 1
import -window "$W" "$shots/main-window-sidebar-expanded.png"
# View > Collapse Sidebar by its key.
xdotool windowactivate --sync "$W" 2>/dev/null || true
xdotool key --window "$W" ctrl+backslash
sleep 0.8
import -window "$W" "$shots/main-window-sidebar-collapsed.png"
check "both screenshots were taken" "[ -s '$shots/main-window-sidebar-expanded.png' ] && [ -s '$shots/main-window-sidebar-collapsed.png' ]"
a=$(convert "$shots/main-window-sidebar-expanded.png" -crop 200x300+80+150 rgb:- | md5sum)
b=$(convert "$shots/main-window-sidebar-collapsed.png" -crop 200x300+80+150 rgb:- | md5sum)
check "the toggle changed the sidebar" "[ '$a' != '$b' ]"
