#!/usr/bin/env bash
# Sampling keeps going after clicks on the tray popup, with its window closed and with the popup left
# open: the flight recorder's database gets a frame every second.
. "$(dirname "$0")/lib.sh"

popup() { visible_title '^Orvantis Menu Bar$'; }
panel=$(xdotool search --classname '^panel$' | head -1)
tray_icon() { xwininfo -id "$panel" -tree 2>/dev/null | awk '/"Orvantis"/ { print $1; exit }'; }
now_ms() { date +%s%3N; }
click_at() { xdotool mousemove "$1" "$2" click 1; }
database="$XDG_DATA_HOME/Orvantis/flight_recorder.sqlite"

# frames_every_second FROM_MS TO_MS: at least 9 frames of this machine in the span, none more than
# 2 s apart (the span's ends included).
frames_every_second() {
  sqlite3 "$database" "SELECT ts_ms FROM flight_frames WHERE host_id = 'local' AND ts_ms BETWEEN $1 AND $2 ORDER BY ts_ms;" |
    awk -v from="$1" -v to="$2" '{ n++; if ($1 - last > 2000) gap = 1; last = $1 } BEGIN { last = from }
      END { if (to - last > 2000) gap = 1; exit !(n >= 9 && !gap) }'
}

start_app A
A=$APP_PID
wait_main_window "$A"
W=$(main_window "$A")
wait_for "[ -n \"\$(tray_icon)\" ]" 100
eval "$(xdotool getwindowgeometry --shell "$(tray_icon)")"
icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))

# Click the icon, click inside the popup, close it with the icon, close the window.
click_at $icon_x $icon_y
wait_for "[ -n \"\$(popup)\" ]" 60
eval "$(xdotool getwindowgeometry --shell "$(popup)")"
# On the popup's inner margin: its rows and buttons act (a process row brings the main window forward).
click_at $((X + 4)) $((Y + HEIGHT / 2))
sleep 0.3
[ -z "$(popup)" ] || click_at $icon_x $icon_y
wait_for "[ -z \"\$(popup)\" ]" 60
"$ORVANTIS_X_PROBE" close "$W"
wait_for "[ -z \"\$(main_window $A)\" ]" 100
closed_from=$(now_ms)
sleep 10.5
closed_to=$((closed_from + 10000))

# The same with the popup left open after a click inside it.
click_at $icon_x $icon_y
wait_for "[ -n \"\$(popup)\" ]" 60
eval "$(xdotool getwindowgeometry --shell "$(popup)")"
# On the popup's inner margin: its rows and buttons act (a process row brings the main window forward).
click_at $((X + 4)) $((Y + HEIGHT / 2))
open_from=$(now_ms)
sleep 10.5
open_to=$((open_from + 10000))
check "the popup stayed open" "[ -n \"\$(popup)\" ]"

# Quitting writes the frames still waiting for their batch.
kill -TERM "$A"
wait_exit "$A"
check "the program quits with status 0 ($RC)" "[ $RC = 0 ]"
check "a frame every second after the popup was used and the window closed" "frames_every_second $closed_from $closed_to"
check "a frame every second while the popup is open" "frames_every_second $open_from $open_to"
