#!/usr/bin/env bash
# The main window read by a real accessibility client (AT-SPI through pyatspi), in both languages:
# every button, check box, menu item and page-list item has a name, the page list is a list, and the
# figures a screen reader reads agree with the online processor count and free -b.
. "$(dirname "$0")/lib.sh"

# A private session bus for this test, with its own accessibility bus launched on it.
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$T/bus" 2>"$T/dbus.log" &
STARTED+=("$!")
wait_for "[ -s '$T/bus' ]" || { ko "private session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$T/bus")
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$T/at-spi.log" 2>&1 &
STARTED+=("$!")
wait_for "dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress" \
  || { ko "accessibility bus"; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0

# Online processors, as the window counts them; nproc would count only those this shell may run on.
cores=$(getconf _NPROCESSORS_ONLN)
total_gb=$(free -b | awk '/^Mem:/ { printf "%.0f", $2 / 1073741824 }')
reader=$(dirname "$0")/atspi-read.py

for language in en pl; do
  mkdir -p "$XDG_CONFIG_HOME/Orvantis"
  printf '[General]\nOrvantis.appLanguage=%s\n' "$language" >"$XDG_CONFIG_HOME/Orvantis/Orvantis.conf"
  start_app "a11y-$language"
  A=$APP_PID
  wait_main_window "$A" || ko "$language: the main window appears"
  # The system interpreter, which the python3-pyatspi package serves.
  out=$(ORVANTIS_ATSPI_DUMP=${ORVANTIS_ATSPI_DUMP:-0} timeout 120 /usr/bin/python3 "$reader" Orvantis 2>"$T/reader-$language.log")
  echo "$out" >"$T/tree-$language.log"
  check "$language: the window is on the accessibility bus" "grep -q '^controls [1-9]' '$T/tree-$language.log'"
  check "$language: no unnamed button, check box or menu item" "! grep -q '^unnamed' '$T/tree-$language.log'"
  grep "^unnamed" "$T/tree-$language.log" | head -5
  [ "${ORVANTIS_ATSPI_DUMP:-0}" = 1 ] && grep "^node" "$T/tree-$language.log" | head -80
  check "$language: the page list is a list of seven named rows" \
    "grep -q '^lists [1-9]' '$T/tree-$language.log' && [ \$(grep -c '^row [^|]' '$T/tree-$language.log') -ge 7 ]"
  if [ "$language" = en ]; then
    check "en: the quit item reads Quit Orvantis" "grep -q '^item Quit Orvantis$' '$T/tree-$language.log'"
    check "en: the live icon item names no Dock" "grep -q '^item Live App Icon (CPU / RAM)$' '$T/tree-$language.log'"
    check "en: the overview row reads the online core count" "grep -q '^row Overview|$cores cores' '$T/tree-$language.log'"
    check "en: the memory row reads the total of free -b" "grep -qE '^row Memory\\|[0-9.]+ GB / $total_gb GB' '$T/tree-$language.log'"
    check "en: the footer reads the core count" "grep -q '^figures Memory Load: .* · Cores: $cores · Uptime: ' '$T/tree-$language.log'"
  else
    check "pl: the quit item reads Zakończ Orvantis" "grep -q '^item Zakończ Orvantis$' '$T/tree-$language.log'"
    check "pl: the live icon item names no Dock" "grep -q '^item Animowana ikona aplikacji (CPU / RAM)$' '$T/tree-$language.log'"
    check "pl: the overview row reads the online core count" "grep -q '^row Przegląd|$cores rdzeni' '$T/tree-$language.log'"
    check "pl: the memory row reads the total of free -b" "grep -qE '^row Pamięć\\|[0-9,]+ GB / $total_gb GB' '$T/tree-$language.log'"
    check "pl: the footer reads the core count" "grep -q '^figures Obciążenie pamięci: .* · Rdzenie: $cores · Czas pracy: ' '$T/tree-$language.log'"
  fi
  kill "$A" 2>/dev/null
  wait_exit "$A" 10
done
