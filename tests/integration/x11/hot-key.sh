#!/usr/bin/env bash
# Alt+Space opens and closes the quick palette from anywhere; a held key counts once; the key is
# released at quit; where the window manager owns the key the program starts quietly without it.
. "$(dirname "$0")/lib.sh"

palette() { visible_title '^Quick Zelkon$'; }

start_app A
A=$APP_PID
wait_main_window "$A"
wait_for "! '$ORVANTIS_X_PROBE' grab-free" 100
check "the program holds Alt+Space" "! '$ORVANTIS_X_PROBE' grab-free"

xdotool key alt+space
wait_for "[ -n \"\$(palette)\" ]" 60
check "Alt+Space shows the palette" "[ -n \"\$(palette)\" ]"
xdotool key alt+space
wait_for "[ -z \"\$(palette)\" ]" 60
check "Alt+Space again hides it" "[ -z \"\$(palette)\" ]"

xdotool key Num_Lock
xdotool key alt+space
wait_for "[ -n \"\$(palette)\" ]" 60
check "with NumLock on Alt+Space shows the palette" "[ -n \"\$(palette)\" ]"
xdotool key alt+space
wait_for "[ -z \"\$(palette)\" ]" 60
check "with NumLock on Alt+Space hides it" "[ -z \"\$(palette)\" ]"
xdotool key Num_Lock

xdotool keydown alt+space
sleep 1.5
xdotool keyup alt+space
# A slow start may show the palette only after the release; a second toggle would hide it again.
wait_for "[ -n \"\$(palette)\" ]" 60
sleep 0.5
check "holding the keys 1.5 s toggles once" "[ -n \"\$(palette)\" ]"
xdotool key alt+space
wait_for "[ -z \"\$(palette)\" ]" 60

kill "$A"
wait_exit "$A"
check "after quit another client can grab the key" "'$ORVANTIS_X_PROBE' grab-free"

# A desktop of its own whose window manager keeps its stock Alt+Space binding.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$T/display" >"$T/xvfb-stock.log" 2>&1 &
X=$!
STARTED+=("$X")
wait_for "[ -s '$T/display' ]"
export DISPLAY=":$(head -n1 "$T/display")"
wait_for xdpyinfo
openbox --config-file /etc/xdg/openbox/rc.xml >"$T/openbox-stock.log" 2>&1 &
O=$!
wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
# openbox announces itself before it grabs its key bindings.
wait_for "! '$ORVANTIS_X_PROBE' grab-free" 100
check "the stock window manager owns Alt+Space" "! '$ORVANTIS_X_PROBE' grab-free"
start_app S
S=$APP_PID
wait_main_window "$S"
sleep 1
check "the program starts beside it and stays up" "alive $S && [ -n \"\$(main_window $S)\" ]"
check "and says nothing about the key" "! grep -qi -e 'grab' -e 'BadAccess' -e 'key' '$T/S.log'"
kill "$S"
wait_exit "$S"
kill "$O"
wait "$O" 2>/dev/null
