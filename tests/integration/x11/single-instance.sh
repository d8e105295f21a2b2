#!/usr/bin/env bash
# One program per user: a second launch hands over to the first and quits without any window.
. "$(dirname "$0")/lib.sh"

start_app A
A=$APP_PID
wait_main_window "$A"
W=$(main_window "$A")
check "A maps its window" "[ -n '$W' ]"
xdotool windowminimize --sync "$W"
# How fast B hands over is measured by bench/second-launch.sh; here only a hang fails (status 124).
timeout 30 "$ORVANTIS_APP" >"$T/B.log" 2>&1
rc=$?
check "B exits 0 (status $rc)" "[ $rc = 0 ]"
check "B printed nothing" "[ ! -s '$T/B.log' ]"
wait_for "xprop -id $W WM_STATE | grep -q Normal" 60
check "A's window is restored" "xprop -id $W WM_STATE | grep -q Normal"
wait_for "[ \"\$(xdotool getactivewindow)\" = $W ]" 60
check "A's window is active" "[ \"\$(xdotool getactivewindow)\" = $W ]"
check "B mapped no window of its own" "[ \$(xdotool search --onlyvisible --classname '^Orvantis\$' | wc -l) = 2 ]"

# With its window closed (keep running is on by default) A opens a new one for the next launch.
"$ORVANTIS_X_PROBE" close "$W"
wait_for "[ -z \"\$(main_window $A)\" ]" 100
check "closing the window leaves A running" "alive $A"
"$ORVANTIS_APP" >"$T/B2.log" 2>&1
rc=$?
check "B exits 0 while A has no window" "[ $rc = 0 ]"
wait_main_window "$A" 100
check "A opens a new window for B" "[ -n \"\$(main_window $A)\" ]"

# A copy killed outright leaves its lock behind; the next launch takes over.
kill -9 "$A"
wait "$A" 2>/dev/null
start_app A2
A2=$APP_PID
wait_main_window "$A2"
check "after kill -9 the next launch is the primary" "alive $A2 && [ -n \"\$(main_window $A2)\" ]"
kill "$A2"
wait_exit "$A2"
check "SIGTERM ends the primary with status 0 ($RC)" "[ $RC = 0 ]"

# Five launches at the same moment: exactly one stays.
five=()
for i in 1 2 3 4 5; do start_app "five$i"; five+=("$APP_PID"); done
# The duplicates hand over and leave; a loaded sanitizer build can take seconds to start, so wait for it
# (a hang still fails) instead of counting after a fixed pause.
count_alive() { n=0; for p in "${five[@]}"; do alive "$p" && n=$((n + 1)); done; echo "$n"; }
for _ in $(seq 1 300); do
  [ "$(count_alive)" -le 1 ] && break
  sleep 0.1
done
survivors=0
others_ok=1
for p in "${five[@]}"; do
  if alive "$p"; then survivors=$((survivors + 1)); survivor=$p; else wait "$p" || others_ok=0; fi
done
check "five launches at once leave one program ($survivors)" "[ $survivors = 1 ]"
check "the four others exit 0" "[ $others_ok = 1 ]"
wait_main_window "$survivor" 100
check "the survivor shows its window" "[ -n \"\$(main_window $survivor)\" ]"

# Another user's copy is no duplicate: it runs its own program beside this user's.
other="$T/nobody"
mkdir -p "$other/run" "$other/home"
chmod 700 "$other/run"
chown -R nobody:nogroup "$other"
chmod 711 "$T"
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
program=$ORVANTIS_APP
if ! as_nobody test -x "$program"; then
  # The build folder may be closed to other users: the other user runs a copy.
  program="$T/Orvantis"
  cp "$ORVANTIS_APP" "$program"
  chmod 755 "$program"
fi
# Started directly (not through the function) so that $! is the program itself.
setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$other/home" XDG_RUNTIME_DIR="$other/run" \
  XDG_CONFIG_HOME="$other/home/.config" XDG_DATA_HOME="$other/home/.local/share" "$program" >"$T/nobody.log" 2>&1 &
N=$!
STARTED+=("$N")
wait_main_window "$N" 300
check "another user's copy starts its own window" "alive $N && [ -n \"\$(main_window $N)\" ]"
check "this user's copy still runs" "alive $survivor"
kill "$N"
wait_exit "$N"
check "the other user's copy has quit" "! alive $N"
