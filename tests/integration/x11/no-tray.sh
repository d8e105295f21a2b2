#!/usr/bin/env bash
# On a desktop without a tray host, closing the window ends the program with status 0 although
# keep-running is on (its default), and the setting stays as it was. Runs on an X stack of its own:
# the shared one has a tray.
own_state=$(mktemp -d /tmp/orvantis-notray-XXXXXX)
ORVANTIS_X_NO_TRAY=1 bash "$(dirname "$0")/../peers/xserver-start.sh" "$own_state" >/dev/null || exit 1
export ORVANTIS_X_STATE=$own_state
. "$(dirname "$0")/lib.sh"
trap 'finish; status=$?; bash "$(dirname "$0")/../peers/xserver-stop.sh" "$own_state"; exit $status' EXIT

check "no tray host runs" "[ -z \"\$(xdotool search --classname '^panel\$')\" ]"
start_app A
A=$APP_PID
wait_main_window "$A"
sleep 1
"$ORVANTIS_X_PROBE" close "$(main_window "$A")"
wait_exit "$A" 10
check "closing the window ends the program with status 0 ($RC)" "[ $RC = 0 ]"
check "keep-running is still on" "! grep -q 'keepRunningInMenuBar=false' '$XDG_CONFIG_HOME/Orvantis/Orvantis.conf' 2>/dev/null"
