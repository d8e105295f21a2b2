# Shared by the benchmarks that measure beside btop: sourced, not run.
# ensure_btop: installs btop from Debian when it is missing; needs tmux to give it a terminal.
# start_btop SOCKET HOME: btop at a 1 s refresh in a detached 200x50 tmux pane; its pid in BTOP_PID.
# btop 1.2 has no interval flag: the private HOME's config sets the refresh.
ensure_btop() {
  if ! command -v btop >/dev/null; then
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get install -y -q btop >/dev/null 2>&1 \
      || { "${sudo_cmd[@]}" apt-get update -q >/dev/null && "${sudo_cmd[@]}" apt-get install -y -q btop >/dev/null; }
  fi
  command -v tmux >/dev/null || { echo "tmux is needed to give btop a terminal" >&2; exit 1; }
}

start_btop() {
  local socket=$1 home=$2
  mkdir -p "$home/.config/btop"
  echo 'update_ms = 1000' >"$home/.config/btop/btop.conf"
  TERM=xterm-256color LANG=C.UTF-8 tmux -L "$socket" new-session -d -s btop -x 200 -y 50 \
    "HOME=$home XDG_CONFIG_HOME=$home/.config exec btop --utf-force"
  BTOP_PID=$(tmux -L "$socket" list-panes -t btop -F '#{pane_pid}')
}

# utime + stime of a process, in clock ticks.
ticks() { awk '{ l = $0; sub(/.*\) /, "", l); split(l, f, " "); print f[12] + f[13] }' "/proc/$1/stat"; }
