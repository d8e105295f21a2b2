#!/usr/bin/env bash
# The floating HUD on a real desktop: above every window and on every desktop without taking focus,
# dragged by itself, placed where it was left, letting clicks through without its header, and back.
. "$(dirname "$0")/hud-lib.sh"

show_hud_from_popup() {
  local try
  for try in 1 2; do
    open_popup && popup_click $(footer_hud_button "${1:-hidden}") && wait_for "[ -n \"\$(hud)\" ]" 100 && return 0
    # On a busy machine the tray icon can embed late or a sample can move the footer under the click:
    # say which, close the popup and look again once.
    echo "# try $try: tray=$(tray_icon) popup=$(popup) hud=$(hud)"
    [ -z "$(popup)" ] || xdotool key Escape
    wait_for "[ -z \"\$(popup)\" ]" 30
    [ -z "$(hud)" ] || return 0
  done
  return 1
}
# The header's buttons from the right: close, open, click-through, layout (20 px wide, 6 px apart).
header_button() { # header_button INDEX → "X Y" on the screen
  geometry "$(hud)"
  echo "$((GX + GW - 12 - 10 - $1 * 26)) $((GY + 10 + 9))"
}
probe_log="$T/probe.log"
"$ORVANTIS_X_PROBE" window --class probe --log-clicks >"$probe_log" 2>&1 &
PROBE=$!
STARTED+=("$PROBE")
wait_for "xdotool search --onlyvisible --class '^probe\$'"
P=$(xdotool search --onlyvisible --class '^probe$' | head -1)

start_app A
A=$APP_PID
wait_main_window "$A"
show_hud_from_popup
check "HUD PiP in the dashboard shows the HUD" "[ -n \"\$(hud)\" ]"
H=$(hud)
check "the HUD is above other windows" "xprop -id $H _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE"
check "the HUD is on every desktop" "xprop -id $H _NET_WM_DESKTOP | grep -q 4294967295"
check "the HUD never takes the input focus" "xprop -id $H WM_HINTS | grep -q 'accepts input or input focus: False'"
read -r dx dy <<<"$(default_place)"
geometry "$H"
check "a first HUD sits at the default place ($GX,$GY vs $dx,$dy)" "[ $GX = $dx ] && [ $GY = $dy ]"

# Closing from its header leaves the active window alone.
[ -z "$(popup)" ] || xdotool key Escape
xdotool windowactivate --sync "$P" 2>/dev/null
active_before=$(xprop -root _NET_ACTIVE_WINDOW)
read -r cx cy <<<"$(header_button 0)"
xdotool mousemove "$cx" "$cy" click 1
wait_for "[ -z \"\$(hud)\" ]" 60
check "its close button hides it" "[ -z \"\$(hud)\" ]"
check "and leaves the active window alone" "[ \"\$(xprop -root _NET_ACTIVE_WINDOW)\" = \"$active_before\" ]"

show_hud_from_popup
xdotool key Escape
H=$(hud)
xdotool set_desktop 1
sleep 0.3
check "it stays viewable on another desktop" "xwininfo -id $H | grep -q IsViewable"
xdotool set_desktop 0
"$ORVANTIS_X_PROBE" window --class later >/dev/null 2>&1 &
STARTED+=("$!")
wait_for "xdotool search --onlyvisible --class '^later\$'"
L=$(xdotool search --onlyvisible --class '^later$' | head -1)
xdotool windowactivate --sync "$L" 2>/dev/null
sleep 0.3
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }
above_later() {
  local order
  order=$(stacking)
  case "$order" in *"$(printf '0x%x' "$L")"*"$(printf '0x%x' "$H")"*) return 0 ;; esac
  return 1
}
check "a window mapped and activated later stays under it" "above_later"

# Drag by (-100, +60) from the grip.
geometry "$H"
x0=$GX y0=$GY
gx=$((GX + 20)) gy=$((GY + 19))
xdotool mousemove "$gx" "$gy" mousedown 1
for step in 1 2 3 4; do xdotool mousemove $((gx - 25 * step)) $((gy + 15 * step)); sleep 0.05; done
xdotool mouseup 1
sleep 0.3
geometry "$H"
check "a drag moves it exactly ($GX,$GY from $x0,$y0)" "[ $GX = $((x0 - 100)) ] && [ $GY = $((y0 + 60)) ]"
check "the settings hold the new top-left" "[ \"\$(setting Orvantis.hudOriginX)\" = $((x0 - 100)) ] && [ \"\$(setting Orvantis.hudOriginY)\" = $((y0 + 60)) ]"

# A 2 px jiggle on the close button still presses it.
read -r cx cy <<<"$(header_button 0)"
xdotool mousemove "$cx" "$cy" mousedown 1 mousemove $((cx + 2)) "$cy" mouseup 1
wait_for "[ -z \"\$(hud)\" ]" 60
check "a 2 px jiggle fires the button under it" "[ -z \"\$(hud)\" ]"
show_hud_from_popup
xdotool key Escape
geometry "$(hud)"
check "shown again it is where it was hidden" "[ $GX = $((x0 - 100)) ] && [ $GY = $((y0 + 60)) ]"

# Compact Bars to AI / Dev HUD: 44 px wider, left and top kept.
H=$(hud)
geometry "$H"
bx=$GX by=$GY bw=$GW
read -r lx ly <<<"$(header_button 3)"
xdotool mousemove "$lx" "$ly" click 1
sleep 0.3
xdotool key Down Down Down Return
sleep 0.4
geometry "$H"
check "AI / Dev HUD is 44 px wider with left and top kept ($GW vs $bw)" "[ $GW = $((bw + 44)) ] && [ $GX = $bx ] && [ $GY = $by ]"

# Click-through from the dashboard's check box.
xdotool windowsize "$P" 400 300
xdotool windowmove "$P" $((bx - 60)) $((by - 60))
xdotool windowraise "$P"
sleep 0.3
open_popup
popup_click $FOOTER_THROUGH
xdotool key Escape
wait_for "[ \"\$($ORVANTIS_X_PROBE inputshape \$(hud))\" = 0 ]" 60
H=$(hud)
check "click-through empties the input shape" "[ \"\$($ORVANTIS_X_PROBE inputshape $H)\" = 0 ]"
geometry "$H"
check "without its header it is shorter, at the same top-left" "[ $GH -lt 100 ] && [ $GX = $bx ] && [ $GY = $by ]"
check "still on every desktop" "xprop -id $H _NET_WM_DESKTOP | grep -q 4294967295"
clicks=$(grep -c '^click' "$probe_log")
xdotool mousemove $((GX + GW / 2)) $((GY + GH / 2)) click 1
wait_for "[ \$(grep -c '^click' '$probe_log') -gt $clicks ]" 40
check "a click at its centre reaches the window below" "[ \$(grep -c '^click' '$probe_log') -gt $clicks ]"

open_popup
popup_click $FOOTER_THROUGH
xdotool key Escape
wait_for "[ \"\$($ORVANTIS_X_PROBE inputshape \$(hud))\" = 1 ]" 60
H=$(hud)
check "click-through off: the panel takes clicks again" "[ \"\$($ORVANTIS_X_PROBE inputshape $H)\" = 1 ]"
geometry "$H"
check "header back at the same top-left" "[ $GH -gt 60 ] && [ $GX = $bx ] && [ $GY = $by ]"
clicks=$(grep -c '^click' "$probe_log")
xdotool mousemove $((GX + GW / 2)) $((GY + GH - 12)) click 1
sleep 0.4
check "clicks stop at the HUD" "[ \$(grep -c '^click' '$probe_log') = $clicks ]"

# Quit and start again: the same place and layout.
kill -TERM "$A"
wait_exit "$A"
start_app B
B=$APP_PID
wait_main_window "$B"
show_hud_from_popup || { echo "DEBUG popup=$(popup) tray=$(tray_icon)"; cat "$SETTINGS"; }
xdotool key Escape
# The window manager maps the panel before its saved place and layout are applied on a busy machine.
restored() { geometry "$(hud)"; [ "$GX" = "$bx" ] && [ "$GY" = "$by" ] && [ "$GW" = $((bw + 44)) ]; }
wait_for restored 100
geometry "$(hud)"
check "after a restart it is at the same place with the same layout ($GX,$GY ${GW} vs $bx,$by $((bw + 44)))" \
  "[ $GX = $bx ] && [ $GY = $by ] && [ $GW = $((bw + 44)) ]"
kill -TERM "$B"
wait_exit "$B"

# Saved places that touch no screen, or are half or not numbers, give the default place.
read -r dx dy <<<"$(default_place)"
for saved in "Orvantis.hudOriginX=5000|Orvantis.hudOriginY=5000" "Orvantis.hudOriginX=300" \
  "Orvantis.hudOriginX=left|Orvantis.hudOriginY=top"; do
  IFS='|' read -r -a lines <<<"$saved"
  settings "${lines[@]}"
  start_app C
  C=$APP_PID
  wait_main_window "$C"
  show_hud_from_popup
  xdotool key Escape
  geometry "$(hud)"
  check "saved ${lines[*]}: the default place ($GX,$GY)" "[ $GX = $dx ] && [ $GY = $dy ]"
  kill -TERM "$C"
  wait_exit "$C"
done
