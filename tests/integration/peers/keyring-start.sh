#!/bin/bash
# A private session bus with an unlocked gnome-keyring Secret Service, for the password store tests.
# Nothing touches the real keyring: HOME and XDG_RUNTIME_DIR point into DIR. Usage: keyring-start.sh DIR
set -euo pipefail
W=${1:?fixture folder}
bash "$(dirname "$0")/keyring-stop.sh" "$W" >/dev/null 2>&1 || true
mkdir -p "$W/home" "$W/run"
chmod 700 "$W/run"
export HOME=$W/home XDG_RUNTIME_DIR=$W/run DBUS_SESSION_BUS_ADDRESS=unix:path=$W/bus
# Own stdio: an inherited pipe would keep ctest waiting for the setup test to end.
dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile </dev/null >"$W/dbus.log" 2>&1 &
echo $! > "$W/dbus.pid"
for i in $(seq 1 50); do [ -S "$W/bus" ] && break; sleep 0.1; done
printf %s "orvantis-keyring-pass" > "$W/unlock"
gnome-keyring-daemon --foreground --unlock --components=secrets <"$W/unlock" >"$W/keyring.log" 2>&1 &
echo $! > "$W/keyring.pid"
# Wait for the daemon to own the name first: an earlier secret-tool call would make the bus start a
# second, locked daemon of its own.
for i in $(seq 1 150); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done
# The daemon's exit code says nothing about the unlock: check with a real item.
for i in $(seq 1 100); do
  if printf %s probe | secret-tool store --label=probe service orvantis-fixture account probe 2>/dev/null \
     && [ "$(secret-tool lookup service orvantis-fixture account probe 2>/dev/null)" = probe ]; then
    secret-tool clear service orvantis-fixture account probe
    echo "Secret Service on $DBUS_SESSION_BUS_ADDRESS"
    exit 0
  fi
  sleep 0.1
done
echo "the keyring did not come up; see $W/keyring.log" >&2
exit 1
