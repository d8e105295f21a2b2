# Shared by the HUD and tray-dashboard tests: the tray popup, the HUD window and places in them. The
# popup is a Qt::Popup, which Qt keeps off the accessibility tree, so its footer controls are clicked
# where its layout puts them, counted from its bottom edge (its top part grows with the machine's
# processes and ports).
# shellcheck disable=SC1091
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

SETTINGS="$XDG_CONFIG_HOME/Orvantis/Orvantis.conf"
panel=$(xdotool search --classname '^panel$' | head -1)
tray_icon() { xwininfo -id "$panel" -tree 2>/dev/null | awk '/"Orvantis"/ { print $1; exit }'; }
popup() { visible_title '^Orvantis Menu Bar$'; }
hud() { visible_title '^Orvantis HUD$'; }

# settings KEY=VALUE…: the settings file the next start reads.
settings() {
  mkdir -p "$(dirname "$SETTINGS")"
  { echo '[General]'; printf '%s\n' "$@"; } >"$SETTINGS"
}
setting() { sed -n "s/^$1=//p" "$SETTINGS"; }

# popup_click DX UP: a click DX px right of the popup's left edge and UP px above its bottom edge.
popup_click() {
  local P
  P=$(popup) || return 1
  [ -n "$P" ] || return 1
  geometry "$P"
  xdotool mousemove $((GX + $1)) $((GY + GH - $2)) click 1
}
# The footer, from the bottom: Quit, the background-recording box, the keep-running box, the
# click-through box while shown, then the button row (HUD button in its middle).
FOOTER_QUIT="320 22"
FOOTER_RECORD="100 47"
FOOTER_KEEP="100 74"
FOOTER_THROUGH="100 101"
footer_hud_button() { # the HUD button, whose row sits higher while the click-through box shows
  if [ "${1:-hidden}" = shown ]; then echo "193 130"; else echo "193 103"; fi
}

open_popup() {
  [ -n "$(popup)" ] && return 0
  wait_for "[ -n \"\$(tray_icon)\" ]" 100 || return 1
  geometry "$(tray_icon)"
  xdotool mousemove $((GX + GW / 2)) $((GY + GH / 2)) click 1
  wait_for "[ -n \"\$(popup)\" ]" 60 || return 1
  # Listeners of this busy machine come and go: a query no port matches keeps the port rows out, so
  # the footer stays where it is counted from.
  xdotool type --delay 5 "zz-no-such-listener"
  popup_settled
}

# Waits until the popup keeps its size for a second (the first process sample fills its top rows).
popup_settled() {
  local a b c n=0
  while [ $n -lt 20 ]; do
    a=$(xdotool getwindowgeometry "$(popup)" 2>/dev/null); sleep 0.5
    b=$(xdotool getwindowgeometry "$(popup)" 2>/dev/null); sleep 0.5
    c=$(xdotool getwindowgeometry "$(popup)" 2>/dev/null)
    [ -n "$a" ] && [ "$a" = "$b" ] && [ "$b" = "$c" ] && return 0
    n=$((n + 1))
  done
  return 1
}

# geometry WINDOW: sets GX GY GW GH; -1 each when there is no such window.
geometry() {
  local X=-1 Y=-1 WIDTH=-1 HEIGHT=-1
  [ -n "$1" ] && eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  GX=$X GY=$Y GW=$WIDTH GH=$HEIGHT
}

# The default place: 280 px left of the work area's right edge, 20 px below its top.
default_place() {
  local area
  area=$(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g')
  set -- $area
  echo "$(($1 + $3 - 280)) $(($2 + 20))"
}
