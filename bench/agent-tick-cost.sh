#!/bin/bash
# What the remote agent costs the monitored host per full tick ("SAMPLE 1 1 1"): the programs it starts
# (execve calls of the shell and its children, counted by strace) and the CPU time of the shell and its
# children (utime + stime + cutime + cstime of the shell, from /proc/PID/stat, without strace).
# Usage: bench/agent-tick-cost.sh [EXTRA_PROCESSES] [TICKS] [SHELL] [AGENT_SCRIPT]
#   EXTRA_PROCESSES  sleeps started beside the usual processes (default 0), ended by pid afterwards
#   TICKS            full ticks measured, one a second (default 10)
#   SHELL            the agent's shell (default dash; "busybox sh" works too)
#   AGENT_SCRIPT     the script (default core/Remote/RemoteAgent.sh)
set -euo pipefail
extra=${1:-0}
ticks=${2:-10}
shell=${3:-dash}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/extra-processes.sh
source "$here/bench/extra-processes.sh"
script=${4:-$here/core/Remote/RemoteAgent.sh}
command -v strace >/dev/null || { echo "strace is needed (scripts/packages.txt)" >&2; exit 1; }

work=$(mktemp -d)
agent=
cleanup() {
  [ -n "$agent" ] && kill "$agent" 2>/dev/null || true
  end_extra_processes
  rm -rf "$work"
}
trap cleanup EXIT
start_extra_processes "$extra"

# Starts the agent on a fifo; `send LINE` feeds it, `await N` waits for the N-th end of a tick.
start_agent() {
  rm -f "$work/in" "$work/out"
  mkfifo "$work/in"
  # shellcheck disable=SC2086
  "$@" <"$work/in" >"$work/out" 2>/dev/null &
  agent=$!
  exec 7>"$work/in"
  cat "$script" >&7
  until grep -q '^===ZELKON:INIT_END===' "$work/out" 2>/dev/null; do sleep 0.05; done
}
stop_agent() {
  echo QUIT >&7
  exec 7>&-
  wait "$agent" 2>/dev/null || true
  agent=
}
await() {
  local deadline=$((SECONDS + 30))
  until [ "$(grep -c '^===ZELKON:END===' "$work/out")" -ge "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "the agent did not finish tick $1" >&2; exit 1; }
    sleep 0.02
  done
}
run_ticks() {
  for ((t = 1; t <= ticks; t++)); do
    local begun=$EPOCHREALTIME
    echo "SAMPLE 1 1 1" >&7
    await "$t"
    sleep "$(awk -v b="$begun" -v n="$EPOCHREALTIME" 'BEGIN { r = 1 - (n - b); print (r > 0 ? r : 0) }')"
  done
}

# Program starts: every execve that succeeded in the shell's tree while the ticks ran (a PATH search tries
# several folders; only the program found counts).
# shellcheck disable=SC2086
start_agent strace -f -qq -e trace=execve -o "$work/trace" $shell
started() { grep -cE '(execve\(|<\.\.\. execve resumed>).*= 0$' "$work/trace" || true; }
before=$(started)
run_ticks
after=$(started)
stop_agent
processes=$(process_count)

# CPU time without strace.
# shellcheck disable=SC2086
start_agent $shell
cpu() { awk '{ l = $0; sub(/.*\) /, "", l); split(l, f, " "); print f[12] + f[13] + f[14] + f[15] }' "/proc/$agent/stat"; }
c0=$(cpu)
run_ticks
c1=$(cpu)
stop_agent

LC_ALL=C awk -v starts="$((after - before))" -v n="$ticks" -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" \
  -v procs="$processes" -v sh="$shell" 'BEGIN {
  printf "agent under %s, %d full ticks, %d processes on this machine\n", sh, n, procs
  printf "starts_per_tick=%.1f cpu_ms_per_tick=%.1f processes=%d\n", starts / n, 1000 * c / hz / n, procs }'
