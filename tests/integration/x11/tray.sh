#!/usr/bin/env bash
# The tray item is embedded under the tray host, and a click opens and closes its popup.
. "$(dirname "$0")/lib.sh"

popup() { visible_title '^Orvantis Menu Bar$'; }
panel=$(xdotool search --classname '^panel$' | head -1)
# The icon is the program's window nested in the tray host's dock.
tray_icon() { xwininfo -id "$panel" -tree 2>/dev/null | awk '/"Orvantis"/ { print $1; exit }'; }

start_app A
A=$APP_PID
wait_main_window "$A"
wait_for "[ -n \"\$(tray_icon)\" ]" 100
I=$(tray_icon)
check "the icon is embedded under trayer" "[ -n '$I' ]"
eval "$(xdotool getwindowgeometry --shell "$I")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for "[ -n \"\$(popup)\" ]" 60
check "a click on the icon opens the popup" "[ -n \"\$(popup)\" ]"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for "[ -z \"\$(popup)\" ]" 60
check "a second click closes it" "[ -z \"\$(popup)\" ]"
