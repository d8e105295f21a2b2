#!/usr/bin/env bash
# `cmake --install` puts a valid launcher entry and the icon in the hicolor theme into the install
# folder, also for a folder whose path needs quoting in Exec. Usage: desktop-entry.sh BUILD_DIR
set -uo pipefail
build=$1
T=$(mktemp -d /tmp/orvantis-install-XXXXXX)
trap 'rm -rf "$T"' EXIT
fail=0
ok() { echo "ok   - $1"; }
ko() { echo "FAIL - $1"; fail=1; }

for prefix in "$T/Orvantis.app" "$T/with space \$HOME/Orvantis.app"; do
  cmake --install "$build" --prefix "$prefix" >"$T/install.log" 2>&1 || { cat "$T/install.log"; ko "install into $prefix"; continue; }
  entry="$prefix/share/applications/vexmoor.Orvantis.desktop"
  if desktop-file-validate "$entry"; then ok "desktop-file-validate passes ($prefix)"; else ko "desktop-file-validate ($prefix)"; fi
  grep -qx 'Name=Orvantis' "$entry" && grep -qx 'Icon=vexmoor.Orvantis' "$entry" &&
    grep -qx 'Categories=System;Monitor;' "$entry" && ok "name, icon and categories" || ko "name, icon and categories"
  # The Exec line, unquoted as a launcher does, names the installed program.
  exec_line=$(sed -n 's/^Exec=//p' "$entry")
  named=$(python3 - "$exec_line" <<'PY'
import sys
# The entry's string syntax first (\\ is one backslash), then Exec's quoting: inside double quotes a
# backslash escapes ", `, $ and itself.
line = sys.argv[1].replace("\\\\", "\\")
word, quoted, i = "", False, 0
while i < len(line) and (quoted or line[i] != " "):
    c = line[i]
    if c == '"':
        quoted = not quoted
    elif quoted and c == "\\" and i + 1 < len(line) and line[i + 1] in '"`$\\':
        i += 1
        word += line[i]
    else:
        word += c
    i += 1
print(word)
PY
)
  [ "$named" = "$prefix/bin/Orvantis" ] && [ -x "$named" ] && ok "Exec names the installed program" || ko "Exec names $named"
  missing=""
  for size in 16 22 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/vexmoor.Orvantis.png"
    file "$png" 2>/dev/null | grep -q "PNG image data, $size x $size" || missing="$missing $size"
  done
  [ -z "$missing" ] && ok "the icon at every size" || ko "icon sizes missing:$missing"
  svg="$prefix/share/icons/hicolor/scalable/apps/vexmoor.Orvantis.svg"
  python3 -c "import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])" "$svg" 2>/dev/null && ok "the scalable icon is well-formed" || ko "scalable icon"
done
exit $fail
