#!/usr/bin/env bash
# The installed program's own check, with a fresh configuration and the feed's address in its
# environment: one manifest request with the updater's agent 8 to 12 s after the start, then the time
# of that check in its settings.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/update-lib.sh"

installed=$T/Applications/Orvantis.app
feed=$T/feed
settings=$XDG_CONFIG_HOME/Orvantis/Orvantis.conf
mkdir -p "$feed"

cmake --install "$build" --prefix "$installed" >"$T/install.log" 2>&1 || fail_now "cmake --install"
make_signing_key
start_feed "$feed"
# Nothing newer than the installed copy: the check is silent and only its time is kept.
printf 'archive\n' >"$feed/same.zip"
write_manifest "$feed/manifest.json" "$(field "$installed/bundle-info.json" CFBundleShortVersionString)" \
  "$(field "$installed/bundle-info.json" CFBundleVersion)" "http://127.0.0.1:$FEED_PORT/files/same.zip" "$feed/same.zip"
check "the configuration is fresh" "[ ! -e '$settings' ]"

export ORVANTIS_UPDATE_FEED_URL="http://127.0.0.1:$FEED_PORT/files/manifest.json"
started_ms=$(date +%s%3N)
"$installed/bin/Orvantis" >"$T/installed.log" 2>&1 &
pid=$!
STARTED+=("$pid")
# The 8 s run from the store's start, once the window is built: the lower bound is taken from the
# process's start, the upper one from the window showing, so a slow start-up (a sanitizer build on a
# busy machine) cannot move either past the program's own timing.
shown_ms=""
asked_ms=""
for _ in $(seq 1 400); do
  [ -z "$shown_ms" ] && [ -n "$(main_window $pid)" ] && shown_ms=$(date +%s%3N)
  [ -s "$feed/requests.log" ] && { asked_ms=$(date +%s%3N); break; }
  sleep 0.05
done
check "the main window of pid $pid shows" "[ -n '$shown_ms' ]"
since_start=$((${asked_ms:-0} - started_ms))
since_shown=$((${asked_ms:-0} - ${shown_ms:-0}))
check "the manifest is asked for 8 to 12 s after the start ($since_start ms after the process started, $since_shown ms after its window showed)" \
  "[ -n '$asked_ms' ] && [ $since_start -ge 8000 ] && [ $since_shown -le 12000 ]"
check "the request names the updater (Orvantis-Updater/1.0)" \
  "[ \"\$(head -1 '$feed/requests.log')\" = \"\$(printf '/files/manifest.json\tOrvantis-Updater/1.0')\" ]"
check "the check's time is kept as Orvantis.lastUpdateCheckAt" "wait_for \"grep -q '^Orvantis.lastUpdateCheckAt=' '$settings'\" 200"
stamp=$(sed -n 's/^Orvantis.lastUpdateCheckAt=//p' "$settings" | tr -d '"')
stamp_ms=$(($(date -d "$stamp" +%s%3N 2>/dev/null || echo 0)))
check "it is the time of that check ($stamp)" "[ $stamp_ms -ge $((asked_ms - 1000)) ] && [ $stamp_ms -le $(date +%s%3N) ]"
# Nothing more within the next 2 s: one automatic check per start.
sleep 2
check "one request in all ($(wc -l <"$feed/requests.log"))" "[ \$(wc -l <'$feed/requests.log') = 1 ]"
