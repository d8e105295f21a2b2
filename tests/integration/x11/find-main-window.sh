# The visible main window of a process, for the shell's X tests and the benchmarks. Its tray
# icon's window carries the same title, so the main window is told by its size (at least the minimum
# of 1080 x 700).
main_window() {
  local w WIDTH HEIGHT
  for w in $(xdotool search --onlyvisible --pid "$1" --name '^Orvantis$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
    if [ "${WIDTH:-0}" -ge 1080 ] && [ "${HEIGHT:-0}" -ge 700 ]; then
      echo "$w"
      return
    fi
  done
}

# The main window of a process once it shows, waiting up to 15 s; nothing when it never does.
await_main_window() {
  local w
  for _ in $(seq 1 300); do
    w=$(main_window "$1")
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.05
  done
}
