#!/usr/bin/env bash
# The dashboard in the tray popup: with the window closed, the HUD hidden and background recording off,
# flight frames are written only while the popup is open; the click-through box left on at the last run
# shows until turned off; an outside click closes the popup; Quit ends the program with status 0.
. "$(dirname "$0")/hud-lib.sh"

database="$XDG_DATA_HOME/Orvantis/flight_recorder.sqlite"
now_ms() { date +%s%3N; }
frames_between() {
  sqlite3 "$database" "SELECT COUNT(*) FROM flight_frames WHERE host_id = 'local' AND ts_ms BETWEEN $1 AND $2;"
}

settings "Orvantis.recordFlightInBackground=false" "Orvantis.hudClickThrough=true"
start_app A
A=$APP_PID
wait_main_window "$A"
W=$(main_window "$A")
"$ORVANTIS_X_PROBE" close "$W"
wait_for "[ -z \"\$(main_window $A)\" ]" 100
check "the program keeps running in the tray" "alive $A"

sleep 2
closed_from=$(now_ms)
sleep 6
closed_to=$(now_ms)
open_popup
check "a click on the icon opens the popup" "[ -n \"\$(popup)\" ]"
open_from=$(( $(now_ms) + 1500 ))
sleep 7.5
open_to=$(now_ms)
check "the popup stayed open" "[ -n \"\$(popup)\" ]"

# Click-through was left on: its box shows with the HUD hidden, and turning it off removes it.
geometry "$(popup)"
tall=$GH
popup_click $FOOTER_THROUGH
wait_for "[ \"\$(setting Orvantis.hudClickThrough)\" = false ]" 60
check "the click-through box turns the setting off" "[ \"\$(setting Orvantis.hudClickThrough)\" = false ]"
sleep 0.3
geometry "$(popup)"
check "and disappears: the popup is shorter ($GH < $tall)" "[ $GH -lt $tall ] && [ $GH -gt 0 ]"

xdotool mousemove 600 600 click 1
wait_for "[ -z \"\$(popup)\" ]" 60
check "an outside click closes it" "[ -z \"\$(popup)\" ]"

open_popup
popup_click $FOOTER_QUIT
wait_exit "$A" 15
check "Quit Orvantis ends the program with status 0 ($RC)" "[ $RC = 0 ]"
closed=$(frames_between "$closed_from" "$closed_to")
open=$(frames_between "$open_from" "$open_to")
check "no frames while everything was closed ($closed)" "[ $closed = 0 ]"
check "a frame about every second while the popup was open ($open)" "[ $open -ge 4 ]"
