#!/bin/bash
# Stops what polkit-start.sh started and removes its rule and its user.
W=${W:?set W to the fixture folder}
TUSER=${TUSER:-orvpkx}
rm -f /etc/polkit-1/rules.d/10-orvantis-escalation-test.rules
for f in polkitd.pid sysbus.pid; do [ -f "$W/$f" ] && kill "$(cat "$W/$f")" 2>/dev/null; done
sleep 0.3
[ -f "$W/sysbus.pid" ] && rm -f /run/dbus/system_bus_socket
for attempt in 1 2 3 4 5; do
  id "$TUSER" >/dev/null 2>&1 || break
  userdel "$TUSER" 2>/dev/null && break
  sleep 0.5
done
rm -rf "$W"
exit 0
