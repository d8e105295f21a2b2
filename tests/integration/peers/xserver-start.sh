#!/usr/bin/env bash
# Starts the desktop the shell tests run on: a private session bus, Xvfb on a free display, openbox
# without its own Alt+Space binding, and trayer as the tray host (none with ORVANTIS_X_NO_TRAY=1).
# Writes STATE/env for the tests and STATE/pids for xserver-stop.sh. Usage: xserver-start.sh STATE
set -euo pipefail
state=$1
bash "$(dirname "$0")/xserver-stop.sh" "$state" || true
mkdir -p "$state"
chmod 700 "$state"
pids=()
cleanup_on_failure() {
  for f in "$state"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -5 "$f" >&2; }; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup_on_failure ERR
wait_for() { # wait_for "command" [tries of 50 ms]
  local n=0 max=${2:-200}
  until eval "$1" >/dev/null 2>&1; do
    n=$((n + 1))
    if [ "$n" -ge "$max" ]; then echo "timed out waiting for: $1" >&2; return 1; fi
    sleep 0.05
  done
}
export XDG_RUNTIME_DIR="$state/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

setsid dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$state/dbus-addr" \
  </dev/null >"$state/dbus.log" 2>&1 &
pids+=($!)
wait_for '[ -s "$state/dbus-addr" ]'
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$state/dbus-addr")"

# Xvfb picks a free display (other jobs run their own) and writes its number once it takes clients;
# -noreset: without it the server resets whenever its last client leaves, and a client arriving then fails.
setsid Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$state/display" \
  </dev/null >"$state/xvfb.log" 2>&1 &
pids+=($!)
wait_for '[ -s "$state/display" ]'
export DISPLAY=":$(head -n1 "$state/display")"
wait_for 'xdpyinfo'

# The stock configuration binds Alt+Space to openbox's window menu; the program's hot key needs it free.
sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$state/openbox-rc.xml"
# openbox now and then misses its start on a busy machine: one more try.
for attempt in 1 2; do
  setsid openbox --config-file "$state/openbox-rc.xml" </dev/null >>"$state/openbox.log" 2>&1 &
  openbox_pid=$!
  if wait_for 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' 100; then
    break
  fi
  kill "$openbox_pid" 2>/dev/null || true
  [ "$attempt" = 2 ] && { echo "openbox did not start" >&2; false; }
done
pids+=("$openbox_pid")

if [ "${ORVANTIS_X_NO_TRAY:-0}" != 1 ]; then
  setsid trayer --edge top --align right --widthtype request --height 24 </dev/null >"$state/trayer.log" 2>&1 &
  pids+=($!)
  wait_for "xdotool search --classname '^panel\$'"
fi

printf '%s\n' "${pids[@]}" >"$state/pids"
cat >"$state/env" <<ENV
export DISPLAY='$DISPLAY'
export DBUS_SESSION_BUS_ADDRESS='$DBUS_SESSION_BUS_ADDRESS'
ENV
echo "X stack on DISPLAY=$DISPLAY (pids ${pids[*]})"
