#!/bin/bash
# A real OpenSSH server on a free 127.0.0.1 port for the ssh backend tests, with a throw-away user
# (random password per run), its own host and client keys, and ssh wrappers that keep every client
# file inside the fixture folder. Usage: sshd-start.sh DIR [USER]
# A second instance that is stopped or killed on its own needs its own USER: stopping an instance ends
# every process of its user and deletes the user.
# DIR itself becomes a link to a folder made here under /tmp: sshd reads the key file and runs the forced
# command as the test user, who must be let through every folder above them, and a clone in a private
# home folder (mode 0700) would keep the user out. sshd-stop.sh removes both.
set -euo pipefail
LINK=${1:?fixture folder}
TUSER=${2:-orvssh}
bash "$(dirname "$0")/sshd-stop.sh" "$LINK" "$TUSER" >/dev/null 2>&1 || true
mkdir -p "$(dirname "$LINK")"
W=$(mktemp -d /tmp/orvantis-sshd.XXXXXX)
chmod 755 "$W"
ln -sfn "$W" "$LINK"
mkdir -p "$W/authorized_keys"
chmod 755 "$W" "$W/authorized_keys"
mkdir -p -m 0755 /run/sshd
# Where the remote side leaves notes for the tests.
mkdir -p "$W/drop"; chmod 1777 "$W/drop"

port=""
for candidate in $(seq 38400 38499 | shuf); do
  if ! (exec 3<>/dev/tcp/127.0.0.1/$candidate) 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "no free port in 38400-38499" >&2; exit 1; }
echo "$port" > "$W/port"
echo "$TUSER" > "$W/user"

# Keys are made at run time: a committed key would be 0644 and refused.
ssh-keygen -q -t ed25519 -N '' -f "$W/host_ed25519" -C orvantis-test-host
ssh-keygen -q -t ed25519 -N '' -f "$W/other_host_ed25519" -C orvantis-other-host
ssh-keygen -q -t ed25519 -N '' -f "$W/client_ed25519" -C orvantis-test-client
ssh-keygen -q -t ed25519 -N '' -f "$W/stranger_ed25519" -C orvantis-stranger

# The remote shell is chosen per wrapper through ORV_MODE; "sh" is the session's command.
cat > "$W/force.sh" <<'SH'
#!/bin/sh
cmd=${SSH_ORIGINAL_COMMAND:-}
case "${ORV_MODE:-sh}" in
  dash) [ "$cmd" = sh ] && exec dash; exec dash -c "$cmd" ;;
  busybox) [ "$cmd" = sh ] && exec busybox sh; exec busybox sh -c "$cmd" ;;
  silent-init) exec sleep 120 ;;
  report-pid) echo $$ > "$ORV_SHELL_PID_FILE"; exec sh ;;
  silent-tick) exec sh -c 'grep --line-buffered -v "^SAMPLE" | sh' ;;
  *) exec /bin/sh -c "$cmd" ;;
esac
SH
chmod 755 "$W/force.sh"

cat > "$W/sshd_config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $W/host_ed25519
PidFile $W/sshd.pid
AuthorizedKeysFile $W/authorized_keys/%u
StrictModes no
PermitRootLogin no
PubkeyAuthentication yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
UsePAM no
X11Forwarding no
PrintMotd no
MaxStartups 100
MaxSessions 100
AcceptEnv ORV_MODE ORV_SHELL_PID_FILE
ForceCommand $W/force.sh
LogLevel VERBOSE
CONF
/usr/sbin/sshd -t -f "$W/sshd_config"

password=$(head -c 18 /dev/urandom | base64 | tr -d '/+=')
id "$TUSER" >/dev/null 2>&1 || useradd -m -d "$W/home-$TUSER" -s /bin/sh "$TUSER"
chmod 755 "$W/home-$TUSER"
echo "$TUSER:$password" | chpasswd
( umask 077; printf '%s' "$password" > "$W/password" )
cp "$W/client_ed25519.pub" "$W/authorized_keys/$TUSER"
chmod 644 "$W/authorized_keys/$TUSER"
# sshd reads the key file as the user: every folder above it must let the user through.
runuser -u "$TUSER" -- test -r "$W/authorized_keys/$TUSER" \
  || { echo "$TUSER cannot reach $W (a parent folder is private)" >&2; exit 1; }

# Remote escalation: "sudo -n" may renice and kill without a password, nothing else.
if [ -d /etc/sudoers.d ]; then
  printf '%s ALL=(root) NOPASSWD: /usr/bin/renice, /usr/bin/kill, /bin/kill\n' "$TUSER" > "/etc/sudoers.d/orvantis-ssh-test-$TUSER"
  chmod 440 "/etc/sudoers.d/orvantis-ssh-test-$TUSER"
fi

echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$W/host_ed25519.pub")" > "$W/known_hosts"
echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$W/other_host_ed25519.pub")" > "$W/known_hosts_changed"
cat > "$W/ssh_config" <<CONF
Host *
  UserKnownHostsFile $W/known_hosts
  GlobalKnownHostsFile /dev/null
  IdentitiesOnly yes
  IdentityAgent none
CONF

# The program's ssh path points at these: nothing is read from or written to the real ~/.ssh.
wrapper() {
  printf '#!/bin/sh\nexec /usr/bin/ssh -F %s %s "$@"\n' "$W/ssh_config" "$2" > "$W/$1"
  chmod 755 "$W/$1"
}
wrapper ssh ""
wrapper ssh-dash "-o SetEnv=ORV_MODE=dash"
wrapper ssh-busybox "-o SetEnv=ORV_MODE=busybox"
wrapper ssh-silent-init "-o SetEnv=ORV_MODE=silent-init"
wrapper ssh-silent-tick "-o SetEnv=ORV_MODE=silent-tick"
wrapper ssh-report-pid "-o SetEnv=ORV_MODE=report-pid -o SendEnv=ORV_SHELL_PID_FILE"
wrapper ssh-changed-key "-o UserKnownHostsFile=$W/known_hosts_changed"
# Records what the password helper looked like while ssh ran, then runs ssh.
cat > "$W/ssh-observe" <<SH
#!/bin/sh
if [ -n "\$SSH_ASKPASS" ]; then
  { stat -c '%a %U' "\$SSH_ASKPASS"; grep -c -F "\$ORVANTIS_SSH_SECRET" "\$SSH_ASKPASS"; } > "\$ORV_OBSERVE_FILE" 2>&1
fi
exec /usr/bin/ssh -F $W/ssh_config "\$@"
SH
chmod 755 "$W/ssh-observe"
# Stands in for ssh where no process may be started at all.
printf '#!/bin/sh\ntouch %s\nexit 99\n' "$W/spawned" > "$W/ssh-must-not-run"
chmod 755 "$W/ssh-must-not-run"

# Own stdio: an inherited pipe would keep ctest waiting for the setup test to end.
/usr/sbin/sshd -D -f "$W/sshd_config" -E "$W/sshd.log" </dev/null >/dev/null 2>&1 &
echo $! > "$W/sshd.bgpid"
for i in $(seq 1 50); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break; sleep 0.1; done
kill -0 "$(cat "$W/sshd.bgpid")"
echo "sshd on 127.0.0.1:$port (pid $(cat "$W/sshd.bgpid")), user $TUSER"
