#!/bin/bash
# Time and peak RSS of each hostile input case, by GNU time: the program's start-up with hostile files
# at the paths it reads (tests/scripts/hostile-files.sh), and the core library's ssh config import,
# container listing and journal read against hostile files and a hostile container runtime. A case that
# would run on without end is cut off after CUT seconds (exit 137).
# Usage: bench/hostile-input.sh ORVANTIS_BINARY HOSTILE_PROBE [CUT]
#   (HOSTILE_PROBE: the orvantis-hostile-probe program of bench/, built with the same sources)
set -euo pipefail
app=$1
probe=$2
cut=${3:-15}
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

echo "# start-up with hostile files (program: $app)"
ORVANTIS_HOSTILE_TIME=1 ORVANTIS_HOSTILE_DEADLINE_S=$cut ORVANTIS_HOSTILE_TERM_WAIT_S=3 \
  ORVANTIS_HOSTILE_MAX_RSS_KB=999999999 bash "$here/tests/scripts/hostile-files.sh" "$app" || true

timed() { # name, then the probe's arguments
  local name=$1
  shift
  # GNU time waits for the probe itself, so its figures hold for a probe cut off as well.
  /usr/bin/time -v -o "$work/time" "$probe" "$@" >"$work/out" 2>/dev/null &
  local timer=$! child= code=0
  for _ in $(seq 1 50); do
    child=$(pgrep -P "$timer" || true)
    [ -n "$child" ] && break
    sleep 0.02
  done
  for _ in $(seq 1 $((cut * 10))); do
    kill -0 "$timer" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$child" ] && kill -KILL "$child" 2>/dev/null; then
    code=137
    wait "$timer" 2>/dev/null || true
  else
    wait "$timer" 2>/dev/null || code=$?
  fi
  echo "case=$name exit=$code elapsed=$(awk -F': ' '/Elapsed/ {print $2}' "$work/time") max_rss_kb=$(awk -F': ' '/Maximum resident/ {print $2}' "$work/time") $(tr '\n' ' ' <"$work/out")"
}

echo "# ssh config import"
for kind in fifo devzero folder overcap latin1; do
  export HOME=$work/home-$kind
  mkdir -p "$HOME/.ssh"
  case $kind in
    fifo) mkfifo "$HOME/.ssh/config" ;;
    devzero) ln -s /dev/zero "$HOME/.ssh/config" ;;
    folder) mkdir "$HOME/.ssh/config" ;;
    overcap) truncate -s 5M "$HOME/.ssh/config" ;;
    latin1) printf '# M\xfcller\nHost box\n  Port 2022\n' >"$HOME/.ssh/config" ;;
  esac
  timed "ssh-config-$kind" ssh-config
done

echo "# frozen-process journal"
mkdir -p "$work/journal-4m" "$work/journal-100m"
head -c 4000000 /dev/zero | tr '\0' '[' >"$work/journal-4m/frozen_pids.json"
head -c 100000000 /dev/zero | tr '\0' '[' >"$work/journal-100m/frozen_pids.json"
timed journal-4mb-nesting journal "$work/journal-4m"
timed journal-100mb-nesting journal "$work/journal-100m"

echo "# container runtime"
runtime() { # mode
  python3 - "$work/runtime.sock" "$1" <<'PY' &
import os, socket, sys, time
path, mode = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(4)
while True:
    connection, _ = server.accept()
    connection.recv(65536)
    if mode == "nesting":
        body = b"[" * (16 * 1024 * 1024 - 64)
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    else:
        connection.sendall(b'HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[{"Id":"abc"}]')
        time.sleep(5)
    connection.close()
PY
  server=$!
  for _ in $(seq 1 100); do [ -S "$work/runtime.sock" ] && break; sleep 0.05; done
}
for mode in nesting short; do
  rm -f "$work/runtime.sock"
  runtime "$mode"
  timed "containers-$mode" containers "$work/runtime.sock"
  kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true
  server=
done
