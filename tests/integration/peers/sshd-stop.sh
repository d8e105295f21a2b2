#!/bin/bash
# Stops the server of sshd-start.sh by its pid, ends what the test user left running, removes the user,
# the sudoers rule, the staged folder and its link. Usage: sshd-stop.sh DIR [USER]
LINK=${1:?fixture folder}
TUSER=${2:-orvssh}
# The folder sshd-start.sh staged under /tmp, which LINK points at.
W=$LINK
[ -L "$LINK" ] && W=$(readlink "$LINK")
# Only while the pid is still this folder's server: a test may have ended it and the pid been reused.
if [ -f "$W/sshd.bgpid" ]; then
  pid=$(cat "$W/sshd.bgpid")
  if [ "$pid" -gt 1 ] 2>/dev/null && tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF "$W/sshd_config"; then
    kill "$pid" 2>/dev/null
  fi
fi
for p in $(ps -o pid= -u "$TUSER" 2>/dev/null); do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
sleep 0.3
for p in $(ps -o pid= -u "$TUSER" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
rm -f "/etc/sudoers.d/orvantis-ssh-test-$TUSER"
id "$TUSER" >/dev/null 2>&1 && userdel -r "$TUSER" 2>/dev/null
rm -rf "$W"
rm -rf "$LINK"
exit 0
