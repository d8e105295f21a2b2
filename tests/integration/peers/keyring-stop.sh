#!/bin/bash
# Stops the keyring and the bus of keyring-start.sh by their pids and removes DIR.
W=${1:?fixture folder}
for f in keyring.pid dbus.pid; do [ -f "$W/$f" ] && kill "$(cat "$W/$f")" 2>/dev/null; done
sleep 0.2
rm -rf "$W"
exit 0
