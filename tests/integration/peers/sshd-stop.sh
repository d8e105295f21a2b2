#!/bin/bash
# Stops the server of sshd-start.sh by its pid, ends what the test user left running, removes the user,
# the sudoers rule and the folder. Usage: sshd-stop.sh DIR
W=${1:?fixture folder}
TUSER=orvssh
[ -f "$W/sshd.bgpid" ] && kill "$(cat "$W/sshd.bgpid")" 2>/dev/null
for p in $(ps -o pid= -u "$TUSER" 2>/dev/null); do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
sleep 0.3
for p in $(ps -o pid= -u "$TUSER" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
rm -f /etc/sudoers.d/orvantis-ssh-test
id "$TUSER" >/dev/null 2>&1 && userdel -r "$TUSER" 2>/dev/null
rm -rf "$W"
exit 0
