#!/bin/bash
# The program starts, serves its event loop, and ends on SIGTERM whatever lies at the paths it reads
# from the home and data folders at start-up: a FIFO, a link to /dev/zero, a folder or an over-cap
# file at each of them at once; a journal of nesting only. Offscreen, private XDG folders.
# Usage: hostile-files.sh ORVANTIS_BINARY   Prints one line per case: case=… started_ms=… peak_rss_kb=…
set -euo pipefail
app=$1
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
# The update check a start schedules goes to a closed local port.
export ORVANTIS_UPDATE_FEED_URL=http://127.0.0.1:9/manifest.json
# Sanitizer builds: a hostile read that still happened would show as RSS, not as a report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
answer_deadline_s=${ORVANTIS_HOSTILE_DEADLINE_S:-30}
# Sanitizer builds carry their shadow memory; CTest sets the bound of the build it runs.
max_rss_kb=${ORVANTIS_HOSTILE_MAX_RSS_KB:-204800}
failures=0

paths=(.config/Orvantis/Orvantis.conf .config/Orvantis.conf .local/share/Orvantis/frozen_pids.json
  .local/share/Orvantis/flight_recorder.sqlite .local/share/applications/hostile.desktop .ssh/config)

# poll or ppoll, the waits of Qt's event loop.
case $(uname -m) in
  aarch64) loop_waits=" 73 " ;;
  *) loop_waits=" 7 271 " ;;
esac
main_thread_waits() {
  local call
  call=$(cut -d' ' -f1 "/proc/$1/task/$1/syscall" 2>/dev/null || true)
  [ -n "$call" ] && [[ $loop_waits == *" $call "* ]]
}

place() { # kind path
  mkdir -p "$(dirname "$2")"
  case $1 in
    fifo) mkfifo "$2" ;;
    devzero) ln -s /dev/zero "$2" ;;
    folder) mkdir "$2" ;;
    overcap) truncate -s 5M "$2" ;;
  esac
}

run_case() { # name, then a function that fills $HOME
  local name=$1 fill=$2
  local home=$work/$name
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  $fill "$home"
  local begin
  begin=$(date +%s%N)
  if [ -n "${ORVANTIS_HOSTILE_TIME:-}" ]; then
    # Measuring: GNU time reports the program's elapsed time and peak RSS however it ends.
    /usr/bin/time -v -o "$home.time" "$app" >"$home.log" 2>&1 &
    local timer=$!
    for _ in $(seq 1 50); do
      pid=$(pgrep -P "$timer" || true)
      [ -n "$pid" ] && break
      sleep 0.02
    done
  else
    "$app" >"$home.log" 2>&1 &
    pid=$!
  fi
  # Start-up is over when the main thread waits in its event loop: the start-up task (journal,
  # desktop entries, sampling) is queued before the loop's first wait, so a hostile read in it would
  # hold the thread in open() or keep it running.
  local answered= idle=0
  while [ $((($(date +%s%N) - begin) / 1000000000)) -lt "$answer_deadline_s" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
      break
    fi
    if main_thread_waits "$pid"; then
      idle=$((idle + 1))
    else
      idle=0
    fi
    if [ "$idle" -ge 3 ]; then
      answered=$((($(date +%s%N) - begin) / 1000000))
      break
    fi
    sleep 0.1
  done
  local rss
  rss=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
  kill -TERM "$pid" 2>/dev/null || true
  local ended=
  for _ in $(seq 1 $((${ORVANTIS_HOSTILE_TERM_WAIT_S:-10} * 10))); do
    if ! kill -0 "$pid" 2>/dev/null; then
      ended=1
      break
    fi
    sleep 0.1
  done
  # A program that ignored SIGTERM is ended for good, so the next case can run.
  [ -z "$ended" ] && kill -KILL "$pid" 2>/dev/null
  wait 2>/dev/null || true
  pid=
  local timed=
  if [ -f "$home.time" ]; then
    timed=" elapsed=$(awk -F': ' '/Elapsed/ {print $2}' "$home.time") max_rss_kb=$(awk -F': ' '/Maximum resident/ {print $2}' "$home.time")"
  fi
  echo "case=$name started_ms=${answered:-never} peak_rss_kb=${rss:-0} ended_on_sigterm=${ended:-no}$timed"
  if [ -z "$answered" ] || [ -z "$ended" ] || [ "${rss:-0}" -gt "$max_rss_kb" ]; then
    echo "  FAILED: $name (log below)" >&2
    sed 's/^/  | /' "$home.log" >&2
    failures=$((failures + 1))
  fi
}

# The same start with nothing hostile, for reference.
fill_clean() { :; }
run_case clean fill_clean
for kind in fifo devzero folder overcap; do
  eval "fill_$kind() { for p in \"\${paths[@]}\"; do place $kind \"\$1/\$p\"; done; }"
  run_case "$kind" "fill_$kind"
done
# Nesting within the journal's cap, and a journal far past it.
fill_nesting() { mkdir -p "$1/.local/share/Orvantis" && head -c 4000000 /dev/zero | tr '\0' '[' >"$1/.local/share/Orvantis/frozen_pids.json"; }
run_case nesting-journal fill_nesting
fill_huge() { mkdir -p "$1/.local/share/Orvantis" && head -c 100000000 /dev/zero | tr '\0' '[' >"$1/.local/share/Orvantis/frozen_pids.json"; }
run_case huge-journal fill_huge
[ "$failures" -eq 0 ]
