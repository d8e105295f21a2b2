# Sourced by the bench scripts that run the program on a desktop of their own.
# enter_private_desktop HERE WORK: starts Xvfb, openbox and a session bus in WORK/desktop and points
# DISPLAY, the session bus, HOME and the XDG folders of this shell there; the update check goes to a
# closed local port. Stop it with: bash HERE/tests/integration/peers/xserver-stop.sh WORK/desktop
enter_private_desktop() {
  local here=$1 work=$2
  bash "$here/tests/integration/peers/xserver-start.sh" "$work/desktop"
  # shellcheck disable=SC1091
  . "$work/desktop/env"
  unset QT_QPA_PLATFORM
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_RUNTIME_DIR=$work/run
  export ORVANTIS_UPDATE_FEED_URL=http://127.0.0.1:9/manifest.json
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}
