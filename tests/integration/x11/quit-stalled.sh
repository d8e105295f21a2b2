#!/usr/bin/env bash
# Ctrl+Q ends the program at once while its update check waits on a feed that never answers, and the
# quit work is done: the journalled frozen process is resumed and the recorded frames are written.
. "$(dirname "$0")/lib.sh"

# The feed peer: accepts connections, notes each, never answers.
python3 - "$T/feed-port" "$T/feed-accepted" <<'PY' &
import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
open(sys.argv[1], "w").write(str(server.getsockname()[1]))
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
    open(sys.argv[2], "a").write("accepted\n")
PY
STARTED+=($!)
wait_for "[ -s '$T/feed-port' ]"
export ORVANTIS_UPDATE_FEED_URL="http://127.0.0.1:$(cat "$T/feed-port")/manifest.json"

journal="$XDG_DATA_HOME/Orvantis/frozen_pids.json"
database="$XDG_DATA_HOME/Orvantis/flight_recorder.sqlite"
start_ms() {
  python3 - "$1" <<'PY'
import os, sys
ticks = int(open(f"/proc/{sys.argv[1]}/stat").read().rsplit(")", 1)[1].split()[19])
btime = next(int(l.split()[1]) for l in open("/proc/stat") if l.startswith("btime "))
print(btime * 1000 + ticks * 1000 // os.sysconf("SC_CLK_TCK"))
PY
}

start_app A
A=$APP_PID
wait_main_window "$A"
W=$(main_window "$A")
# The automatic check starts a few seconds after the window.
wait_for "[ -s '$T/feed-accepted' ]" 400
check "the update check reached the silent feed" "[ -s '$T/feed-accepted' ]"

(trap - EXIT; exec sleep 300) &
frozen=$!
STARTED+=("$frozen")
kill -STOP "$frozen"
wait_for "[ \"\$(state_of $frozen)\" = T ]"
printf '[{"pid":%s,"startTimeEpochMs":%s,"name":"sleep","frozenAtEpochMs":1}]' "$frozen" "$(start_ms "$frozen")" >"$journal"

xdotool windowactivate "$W" >/dev/null 2>&1
wait_for "[ \"\$(xdotool getactivewindow)\" = $W ]" 100
quit_at=$(date +%s%3N)
xdotool key ctrl+q
wait_exit "$A" 10
took=$(( $(date +%s%3N) - quit_at ))
check "the program quits with status 0 ($RC)" "[ $RC = 0 ]"
# The goal is under a second; the bound leaves room for a loaded machine, far below the check's
# 15 s idle time-out that held the quit before.
check "the quit did not wait for the check ($took ms)" "[ $took -lt 3000 ]"
check "the frozen process is resumed" "[ \"\$(state_of $frozen)\" = S ]"
check "the journal is gone" "[ ! -e '$journal' ]"
last_frame=$(sqlite3 "$database" "SELECT MAX(ts_ms) FROM flight_frames WHERE host_id = 'local';" 2>/dev/null)
check "the frames up to the quit are written" "[ -n '$last_frame' ] && [ \$(( quit_at - ${last_frame:-0} )) -lt 2500 ]"
