#!/usr/bin/env bash
# Stops what xserver-start.sh started, by the pids it wrote. Usage: xserver-stop.sh STATE
state=$1
if [ -f "$state/pids" ]; then
  # Reverse order: the tray host and the window manager before the server and the bus.
  for p in $(tac "$state/pids"); do kill "$p" 2>/dev/null; done
  for p in $(tac "$state/pids"); do
    for _ in $(seq 1 40); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$p" 2>/dev/null
  done
fi
rm -rf "$state"
exit 0
