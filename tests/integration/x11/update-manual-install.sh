#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2034  # checks are strings evaluated later, with the variables of that moment
# An update for a copy outside an *.app folder (unpacked by hand, say) is verified and staged but never
# swapped in: the sheet shows "Verified v…", "Reveal in File Manager" opens the staged bundle's folder
# (no file manager on this bus, so through the desktop's opener), and "Launch New Version" starts the
# staged bin/Orvantis once the running copy has gone. The offer is this build's bundle, signed here.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/update-lib.sh"

portable=$T/portable/Orvantis
feed=$T/feed
updates=$HOME/.cache/Orvantis/Updates
mkdir -p "$feed" "$T/portable"

make_signing_key
make_package "$feed"
start_feed "$feed"
write_manifest "$feed/manifest.json" "$VERSION" "$BUILD_NUMBER" \
  "http://127.0.0.1:$FEED_PORT/files/$(basename "$PACKAGE_ZIP")" "$PACKAGE_ZIP"
install_copy "$portable" "$(version_before "$VERSION")" $((BUILD_NUMBER > 1 ? BUILD_NUMBER - 1 : 1))
tree_state "$portable" >"$T/tree.before"

export ORVANTIS_UPDATE_FEED_URL="http://127.0.0.1:$FEED_PORT/files/manifest.json"
export ORVANTIS_UPDATE_ED25519_PUBKEY=$PUBLIC_KEY
start_driver "$portable" "$T/report"
wait_for "shows menubar Orvantis" 600 || fail_now "the driver shows its window and menus"
click menubar Orvantis || fail_now "open the application menu"
click menu "Check for Updates…" || fail_now "click Check for Updates…"
click button "Download & Install Now" || fail_now "the offer"
check "the sheet shows Verified v$VERSION" "wait_for \"grep -q '	manual-ready	' '$REPORT/states.log' && said 'Verified v$VERSION'\" 1200"
check "the portable copy is left as it was" 'tree_state "$portable" | cmp -s - "$T/tree.before"'
check "no swap script" "[ -z \"\$(ls '$updates'/orvantis-swap-* 2>/dev/null)\" ]"
staged=$(find "$updates" -maxdepth 3 -name Orvantis.app -path '*/staged/*' | head -1)
check "the verified bundle is staged ($staged)" "[ -x '$staged/bin/Orvantis' ] && [ \"\$(sha256sum '$staged/bin/Orvantis' | cut -c1-64)\" = '$NEW_SHA' ]"

# No file manager answers on the test's bus, so the folder holding the bundle is opened instead.
names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.ListActivatableNames 2>/dev/null; dbus-send --session --print-reply \
  --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.ListNames 2>/dev/null)
check "the test bus has no file manager" "[ -n \"\$names\" ] && ! grep -q FileManager1 <<<\"\$names\""
click button "Reveal in File Manager" || ko "Reveal in File Manager shows"
check "Reveal in File Manager opens the staged bundle's folder" \
  "wait_for \"grep -qxF 'file://$(dirname "$staged")' <(cut -f2 '$REPORT/opened.log')\" 200"

# The running copy leaves first, then the staged program starts.
click button "Launch New Version" || ko "Launch New Version shows"
wait_exit "$DRIVER" 20
check "the running copy quits for the new version (status $RC)" "[ $RC = 0 ]"
launched=""
for _ in $(seq 1 200); do
  # Also a program whose file is gone ("… (deleted)"): that is checked below.
  launched=$(find /proc -maxdepth 2 -path '/proc/[0-9]*/exe' -lname "$staged/bin/Orvantis*" 2>/dev/null | head -1 | cut -d/ -f3)
  [ -n "$launched" ] && break
  sleep 0.1
done
check "the staged bin/Orvantis runs (pid ${launched:-none})" "[ -n '$launched' ]"
if [ -n "$launched" ]; then
  STARTED+=("$launched")
  check "it shows its main window" "wait_main_window $launched 400"
  check "its bundle stays on disk while it runs ($(readlink "/proc/$launched/exe"))" \
    "[ \"\$(readlink /proc/$launched/exe)\" = '$staged/bin/Orvantis' ] && [ -e '$staged/bundle-info.json' ]"
  stop_by_pid "$launched" "the new version"
fi
