#!/usr/bin/env bash
# The work at quit: processes recorded as frozen are resumed when they are still the same process, the
# journal goes, and a duplicate launch touches none of it. Run once with Ctrl+Q and once with SIGTERM.
. "$(dirname "$0")/lib.sh"

journal="$XDG_DATA_HOME/Orvantis/frozen_pids.json"
mkdir -p "$XDG_DATA_HOME/Orvantis"
chmod 700 "$XDG_DATA_HOME/Orvantis"

# Start time of a pid in ms since the epoch, as the kernel counts it (boot time + start ticks).
start_ms() {
  python3 - "$1" "${2:-0}" <<'PY'
import os, sys
pid, offset = sys.argv[1], int(sys.argv[2])
ticks = int(open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[19])
btime = next(int(l.split()[1]) for l in open("/proc/stat") if l.startswith("btime "))
print(btime * 1000 + ticks * 1000 // os.sysconf("SC_CLK_TCK") + offset)
PY
}
stopped_sleep() {
  # exec: the process is sleep itself, and no copy of this shell's exit trap waits behind it.
  (trap - EXIT; exec sleep 300) &
  local p=$!
  STARTED+=("$p")
  kill -STOP "$p"
  wait_for "[ \"\$(state_of $p)\" = T ]"
  SLEEP_PID=$p
}

run_once() { # run_once "how"
  local how=$1
  # A journal present at launch is the start's to consume.
  stopped_sleep
  local early=$SLEEP_PID
  printf '[{"pid":%s,"startTimeEpochMs":%s,"name":"sleep","frozenAtEpochMs":1}]' "$early" "$(start_ms "$early")" >"$journal"
  start_app "A-$how"
  local A=$APP_PID
  wait_main_window "$A"
  local W
  W=$(main_window "$A")
  wait_for "[ ! -e '$journal' ]" 100
  check "[$how] the start consumed the journal found at launch" "[ ! -e '$journal' ] && [ \"\$(state_of $early)\" = S ]"

  stopped_sleep
  local same=$SLEEP_PID
  stopped_sleep
  local moved=$SLEEP_PID
  printf '[{"pid":%s,"startTimeEpochMs":%s,"name":"sleep","frozenAtEpochMs":1},{"pid":%s,"startTimeEpochMs":%s,"name":"sleep","frozenAtEpochMs":1}]' \
    "$same" "$(start_ms "$same")" "$moved" "$(start_ms "$moved" 5000)" >"$journal"
  cp "$journal" "$T/journal.copy"
  sleep 1
  check "[$how] the journalled process is still stopped" "[ \"\$(state_of $same)\" = T ] && [ -e '$journal' ]"

  "$ORVANTIS_APP" >"$T/B-$how.log" 2>&1
  check "[$how] a duplicate launch exits 0" "[ $? = 0 ]"
  check "[$how] the duplicate leaves the journal byte-identical" "cmp -s '$journal' '$T/journal.copy'"
  check "[$how] the duplicate resumes nothing" "[ \"\$(state_of $same)\" = T ]"

  if [ "$how" = ctrl-q ]; then
    xdotool windowactivate "$W" >/dev/null 2>&1
    wait_for "[ \"\$(xdotool getactivewindow)\" = $W ]" 100
    xdotool key ctrl+q
  else
    kill -TERM "$A"
  fi
  wait_exit "$A"
  check "[$how] the program quits with status 0 ($RC)" "[ $RC = 0 ]"
  check "[$how] the same process is resumed" "[ \"\$(state_of $same)\" = S ]"
  check "[$how] a record 5 s off stays stopped" "[ \"\$(state_of $moved)\" = T ]"
  check "[$how] the journal is gone" "[ ! -e '$journal' ]"
}

run_once ctrl-q
run_once sigterm
