#!/usr/bin/env bash
# Closing the window keeps the program and its tray icon, unless keep-running is off: then it quits.
. "$(dirname "$0")/lib.sh"

tray_icons() { xwininfo -id "$(xdotool search --classname '^panel$' | head -1)" -tree 2>/dev/null | grep -c '"Orvantis"'; }

start_app A
A=$APP_PID
wait_main_window "$A"
W=$(main_window "$A")
wait_for "[ \$(tray_icons) -ge 1 ]" 100
"$ORVANTIS_X_PROBE" close "$W"
wait_for "[ -z \"\$(main_window $A)\" ]" 100
sleep 1.5
check "closing the window leaves the program running" "alive $A"
check "the tray icon stays" "[ \$(tray_icons) -ge 1 ]"
kill "$A"
wait_exit "$A"

mkdir -p "$XDG_CONFIG_HOME/Orvantis"
printf '[General]\nOrvantis.keepRunningInMenuBar=false\n' >"$XDG_CONFIG_HOME/Orvantis/Orvantis.conf"
start_app B
B=$APP_PID
wait_main_window "$B"
# As a person would: the window has been on screen a moment before it is closed.
sleep 1
"$ORVANTIS_X_PROBE" close "$(main_window "$B")"
wait_exit "$B" 10
check "with keep-running off closing the window ends the program with status 0 ($RC)" "[ $RC = 0 ]"
