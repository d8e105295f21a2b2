#!/bin/bash
# Starts a system D-Bus (unless one runs) and polkitd, so that pkexec works for root without an agent,
# and adds a throw-away user whom one polkit rule lets run /bin/kill, /usr/bin/renice and the thread
# priority script (/bin/sh -c SCRIPT sh PID N) as root.
# The rule is removed before setup and by polkit-stop.sh: left behind it would hand root to that user.
set -euo pipefail
W=${W:?set W to the fixture folder}
TUSER=${TUSER:-orvpkx}
RULE=/etc/polkit-1/rules.d/10-orvantis-escalation-test.rules
command -v pkexec >/dev/null || { echo "pkexec is missing: run scripts/setup" >&2; exit 1; }
rm -f "$RULE"
rm -rf "$W"; mkdir -p "$W"
for attempt in 1 2 3 4 5; do   # another fixture may hold the passwd lock for a moment
  id "$TUSER" >/dev/null 2>&1 && break
  useradd -r -M -d /nonexistent -s /usr/sbin/nologin "$TUSER" 2>"$W/useradd.err" && break
  sleep 0.5
done
id "$TUSER" >/dev/null
cat > "$RULE" <<RULES
// Written by the Orvantis test fixture; removed when the fixture stops.
polkit.addRule(function(action, subject) {
    if (action.id == "org.freedesktop.policykit.exec" && subject.user == "$TUSER") {
        var program = action.lookup("program");
        if (program == "/bin/kill" || program == "/usr/bin/renice")
            return polkit.Result.YES;
        if (program == "/bin/sh"
            && /^\/bin\/sh -c [\s\S]* sh [0-9]+ -?[0-9]+$/.test(action.lookup("command_line")))
            return polkit.Result.YES;
        return polkit.Result.NO;
    }
});
RULES
chmod 0644 "$RULE"
bus_answers() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}
mkdir -p /run/dbus
# A socket nobody answers on is left over from a bus that died: it would keep a new bus from starting.
if [ -S /run/dbus/system_bus_socket ] && ! bus_answers; then rm -f /run/dbus/system_bus_socket; fi
if [ ! -S /run/dbus/system_bus_socket ]; then
  # Detached from the test's output, so that CTest does not wait for the daemons.
  setsid dbus-daemon --system --nofork --nopidfile </dev/null >/dev/null 2>"$W/sysbus.err" & echo $! > "$W/sysbus.pid"
  for i in $(seq 1 50); do bus_answers && break; sleep 0.1; done
fi
owned() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null | grep -q 'boolean true'
}
if ! owned; then
  setsid /usr/lib/polkit-1/polkitd --no-debug </dev/null >"$W/polkitd.log" 2>&1 & echo $! > "$W/polkitd.pid"
  for i in $(seq 1 50); do owned && break; sleep 0.1; done
fi
owned || { echo "polkitd did not start" >&2; cat "$W/polkitd.log" >&2; exit 1; }
