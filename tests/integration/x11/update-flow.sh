#!/usr/bin/env bash
# The update in the real window, as a person meets it: an installed copy one version back, the menu's
# "Check for Updates…", the offer, "Download & Install Now", the progress, the checks and the hand-over;
# then the new bundle in place of the old one, nothing left behind, and its program showing its window.
# The feed is this build's bundle, zipped and signed with a key made here, served over https with a
# certificate authority made here. The driver (peers/UpdateFlowDriver.cpp) plays the running copy from
# the installed bin/; it reports what it shows and where, and the clicks are xdotool's.
# With ORVANTIS_HANDOVER_OUT set, the time from "ready" to the old process gone is appended to that file
# (bench/update-handover.sh).
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/update-lib.sh"

apps=$T/Applications
bundle=$apps/Orvantis.app
feed=$T/feed
mkdir -p "$apps" "$feed"

# --- The new version: this build's bundle, signed by a fresh key; the feed over https with the test's CA.
make_signing_key
make_package "$feed"
version=$VERSION
build_number=$BUILD_NUMBER
new_sha=$NEW_SHA
make_test_ca
start_feed "$feed" https
port=$FEED_PORT
write_manifest "$feed/manifest.json" "$version" "$build_number" "https://127.0.0.1:$port/files/Orvantis-$version.zip" \
  "$PACKAGE_ZIP"

# --- The installed copy: the same build, its identity one version back, the driver in its bin/.
old_version=$(version_before "$version")
old_build=$((build_number > 1 ? build_number - 1 : 1))
install_copy "$bundle" "$old_version" "$old_build"
# Both copies come from one build: a byte more (an ELF runs with trailing bytes) tells the old file apart.
printf 'old' >>"$bundle/bin/Orvantis"
old_sha=$(sha256sum "$bundle/bin/Orvantis" | cut -c1-64)
check "the installed bin/Orvantis is not the package's" "[ '$old_sha' != '$new_sha' ]"

export ORVANTIS_UPDATE_FEED_URL="https://127.0.0.1:$port/files/manifest.json"
export ORVANTIS_UPDATE_ED25519_PUBKEY=$PUBLIC_KEY
start_driver "$bundle" "$T/report" "$keys/ca.pem"
report=$REPORT

wait_for "shows menubar Orvantis" 600 || fail_now "the driver shows its window and menus"
click menubar Orvantis || fail_now "open the application menu"
click menu "Check for Updates…" || fail_now "click Check for Updates…"
check "the sheet checks the feed (Checking …)" "wait_for \"said 'Checking '\" 200"
wait_for "shows button 'Download & Install Now'" 400
check "the offer: New Version Available" "said 'New Version Available'"
check "the offer: the version badge v$old_version → v$version" "said 'v$old_version → v$version'"
check "the offer: the release notes" "said 'Steadier sampling.'"
check "the offer: the size line" "grep -E 'Size: [0-9.,]+ [kMG]B · SHA-256 verified' '$report/texts.log'"
check "the manifest came over https with the updater's agent" "grep -q '^/files/manifest.json	Orvantis-Updater/1.0' '$feed/requests.log'"

click button "Download & Install Now" || fail_now "click Download & Install Now"
# The driver leaves when the flow hands over; reaped at once, since a zombie answers kill -0 and the swap
# script would wait its 10 s.
( for _ in $(seq 1 1200); do
    grep -q '	failed$' "$report/states.log" 2>/dev/null && break
    sleep 0.1
  done
  kill "$DRIVER" 2>/dev/null ) &
watchdog=$!
wait "$DRIVER"
driver_status=$?
gone_ms=$(date +%s%3N)
kill "$watchdog" 2>/dev/null
wait "$watchdog" 2>/dev/null
check "the driver quits by the hand-over (status $driver_status)" "[ $driver_status = 0 ]"
[ "$driver_status" = 0 ] || tail -3 "$report/texts.log"
check "states: checking, available, downloading, verifying, ready, quit, exit" \
  "[ \"\$(cut -f2 '$report/states.log' | sed -n '/^checking\$/,\$p' | uniq | tr '\n' ' ')\" = 'checking available downloading verifying ready quit exit ' ]"
percents=$(grep -oE '[0-9]+%' "$report/texts.log" | tr -d % | uniq)
check "rising percentages ($(echo "$percents" | wc -w) of them)" \
  "[ \$(echo '$percents' | wc -l) -ge 3 ] && [ \"\$(echo '$percents' | sort -n)\" = '$percents' ]"
check "the bytes line reads a / b" "grep -qE '[0-9.,]+ [kMG]?B / [0-9.,]+ [kMG]B' '$report/texts.log'"
check "the sheet showed Verifying SHA-256 & code signature…" "said 'Verifying SHA-256 & code signature…'"
check "the sheet showed Ready — relaunching Orvantis…" "said 'Ready — relaunching Orvantis…'"
ready_ms=$(awk -F'\t' '$2 == "ready" { print $1; exit }' "$report/states.log")
if [ -n "$ready_ms" ]; then
  # The old copy's CPU time over the same span, from its own clock at ready and at its last line.
  cpu_ms=$(awk -F'\t' '$2 == "ready" { r = $3 } $2 == "exit" { e = $3 } END { if (r != "" && e != "") printf "%.0f", e - r }' "$report/states.log")
  echo "# from ready to the old process gone: $((gone_ms - ready_ms)) ms wall, ${cpu_ms:-?} ms CPU of the old copy"
  awk -F'\t' -v gone="$gone_ms" '$2 == "ready" { r = $1 } r && ($2 == "quit" || $2 == "exit") { printf "#   %s at +%d ms\n", $2, $1 - r }
    END { printf "#   reaped at +%d ms\n", gone - r }' "$report/states.log"
  [ -n "${ORVANTIS_HANDOVER_OUT:-}" ] && echo "$((gone_ms - ready_ms)) ${cpu_ms:-0}" >>"$ORVANTIS_HANDOVER_OUT"
fi

# --- The new copy: in place, started by the swap, showing its window.
new_window=""
new_pid=""
for _ in $(seq 1 400); do
  for w in $(xdotool search --onlyvisible --name '^Orvantis$' 2>/dev/null); do
    p=$(xdotool getwindowpid "$w" 2>/dev/null) || continue
    [ -n "$(main_window "$p")" ] && { new_window=$w; new_pid=$p; break; }
  done
  [ -n "$new_window" ] && break
  sleep 0.05
done
check "within 20 s a main window shows" "[ -n '$new_window' ]"
if [ -n "$new_pid" ]; then
  STARTED+=("$new_pid")
  check "its _NET_WM_PID runs the installed bin/Orvantis ($(readlink "/proc/$new_pid/exe"))" \
    "[ \"\$(readlink /proc/$new_pid/exe)\" = '$bundle/bin/Orvantis' ]"
  check "that program is the new one" "[ \"\$(sha256sum /proc/$new_pid/exe | cut -c1-64)\" = '$new_sha' ]"
fi
check "the installed bundle says v$version ($build_number)" \
  "[ \"\$(field '$bundle/bundle-info.json' CFBundleShortVersionString)\" = '$version' ] && [ \"\$(field '$bundle/bundle-info.json' CFBundleVersion)\" = '$build_number' ]"
check "bin/Orvantis is the package's" "[ \"\$(sha256sum '$bundle/bin/Orvantis' | cut -c1-64)\" = '$new_sha' ]"
check "the driver went with the old bundle" "[ ! -e '$bundle/bin/orvantis-update-driver' ]"
check "only Orvantis.app is left in Applications ($(ls -A "$apps" | tr '\n' ' '))" "[ \"\$(ls -A '$apps')\" = Orvantis.app ]"
updates=$HOME/.cache/Orvantis/Updates
# The swap removes the staged folder and its script, the new copy's start the rest of the work folder.
check "nothing is left in the updates folder ($(ls -A "$updates" 2>/dev/null | tr '\n' ' '))" "[ -z \"\$(ls -A '$updates')\" ]"
if [ -n "$new_pid" ]; then
  stop_by_pid "$new_pid" "the new copy"
fi
