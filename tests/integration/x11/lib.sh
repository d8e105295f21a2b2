# Shared by the shell's X tests: the desktop of the xserver fixture, a private home per test, the
# program under test and checks that print "ok"/"FAIL" and end with "N passed, N failed".
# Expects ORVANTIS_APP, ORVANTIS_X_PROBE and ORVANTIS_X_STATE in the environment.
set -uo pipefail
# shellcheck disable=SC1091
. "$ORVANTIS_X_STATE/env"
# The leak check belongs to the unit tests; here Xlib's process-long allocations would fail every quit.
export ASAN_OPTIONS=detect_leaks=0
unset QT_QPA_PLATFORM
# The automatic update check a start schedules goes to a closed local port, never outside.
export ORVANTIS_UPDATE_FEED_URL=http://127.0.0.1:9/manifest.json

T=$(mktemp -d /tmp/orvantis-x-XXXXXX)
chmod 700 "$T"
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" XDG_DATA_HOME="$T/home/.local/share"
export XDG_RUNTIME_DIR="$T/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

MAIN_SHELL=$BASHPID
PASS=0
FAIL=0
STARTED=()
ok() { echo "ok   - $1"; PASS=$((PASS + 1)); }
ko() { echo "FAIL - $1"; FAIL=$((FAIL + 1)); }
check() { if eval "$2" >/dev/null 2>&1; then ok "$1"; else ko "$1"; fi; }

wait_for() { # wait_for "command" [tries of 50 ms, default 200]
  local n=0 max=${2:-200}
  until eval "$1" >/dev/null 2>&1; do
    n=$((n + 1))
    [ "$n" -ge "$max" ] && return 1
    sleep 0.05
  done
}

# Starts the program in the background; its pid is in APP_PID, its output in $T/NAME.log.
start_app() {
  local name=$1
  "$ORVANTIS_APP" >"$T/$name.log" 2>&1 &
  APP_PID=$!
  STARTED+=("$APP_PID")
}

# shellcheck disable=SC1091
. "$(dirname "${BASH_SOURCE[0]}")/find-main-window.sh"
wait_main_window() { wait_for "[ -n \"\$(main_window $1)\" ]" "${2:-300}"; }
visible_title() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
alive() { kill -0 "$1" 2>/dev/null && [ "$(ps -o stat= -p "$1" | cut -c1)" != Z ]; }
state_of() { ps -o stat= -p "$1" 2>/dev/null | cut -c1; }

# Waits for a child's exit and puts its status in RC (124 after the deadline in seconds).
wait_exit() {
  local pid=$1 deadline=${2:-10} n=0
  while alive "$pid"; do
    n=$((n + 1))
    if [ "$n" -ge $((deadline * 20)) ]; then RC=124; return; fi
    sleep 0.05
  done
  wait "$pid" 2>/dev/null
  RC=$?
}

finish() {
  # Only the test's own shell cleans up, never a subshell that happens to run the trap.
  [ "$BASHPID" = "$MAIN_SHELL" ] || return 0
  local p
  for p in "${STARTED[@]}"; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
  for p in "${STARTED[@]}"; do wait "$p" 2>/dev/null; done
  if [ "$FAIL" -ne 0 ]; then
    for f in "$T"/*.log; do [ -s "$f" ] && { echo "--- $f"; tail -20 "$f"; }; done
  fi
  rm -rf "$T"
  echo "$PASS passed, $FAIL failed"
  [ "$FAIL" -eq 0 ]
}
trap 'finish; exit $?' EXIT
