#!/usr/bin/env bash
# shellcheck disable=SC2016,SC2034  # checks are strings evaluated later, with the variables of that moment
# The updates the installed copy refuses, in English and in Polish, clicked in the real sheet: a feed
# with nothing newer, and "Update Error" with its message for an install without a signing key, a flipped
# signature bit, a size below the archive's, an archive holding another version than announced, hostile
# entries signed as they are ("../x", an absolute name, a link to /etc/passwd, a setuid file), the peer
# killed mid-download and a feed whose certificate nobody vouches for. After each: the installed tree
# as it was, no swap script, the driver sampling on; "Retry" and "Download in Browser" only while an
# offer stands. The archives are small bundles (a bundle-info.json and an ELF as bin/Orvantis) written
# here with their hostile entries; every one is signed by the feed's key.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/update-lib.sh"

apps=$T/Applications
bundle=$apps/Orvantis.app
feed=$T/feed
peer=$T/peer
updates=$HOME/.cache/Orvantis/Updates
mkdir -p "$apps" "$feed" "$peer" "$XDG_CONFIG_HOME/Orvantis"

info=$build/packaging/bundle-info.json
version=$(field "$info" CFBundleShortVersionString)
build_number=$(field "$info" CFBundleVersion)
bundle_id=$(field "$info" CFBundleIdentifier)
old_version=$(version_before "$version")
old_build=$((build_number > 1 ? build_number - 1 : 1))
make_signing_key
make_test_ca
install_copy "$bundle" "$old_version" "$old_build"
tree_state "$bundle" >"$T/tree.before"
tree_stamp "$bundle" >"$T/stamp.before"

# small_bundle ZIP VERSION BUILD [KIND]: Orvantis.app holding bundle-info.json and an ELF of this machine
# as bin/Orvantis; KIND adds a hostile entry ("dotdot", "absolute", "passwd-link", "setuid") or 512 KiB
# of noise ("large", so a held transfer stops after its first piece).
small_bundle() {
  python3 - "$@" "$bundle_id" "$T/absolute-x" <<'PY'
import os, sys, zipfile
out, version, build, kind, identifier, absolute = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
def entry(archive, name, data, mode):
    info = zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0))
    info.create_system = 3
    info.external_attr = (mode << 16) | (0x10 if name.endswith("/") else 0)
    archive.writestr(info, data)
elf = open("/bin/true", "rb").read()
with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
    entry(archive, "Orvantis.app/", b"", 0o40755)
    entry(archive, "Orvantis.app/bin/", b"", 0o40755)
    entry(archive, "Orvantis.app/bundle-info.json", ('{"CFBundleIdentifier": "%s", "CFBundleShortVersionString": "%s", '
          '"CFBundleVersion": "%s"}\n' % (identifier, version, build)).encode(), 0o100644)
    entry(archive, "Orvantis.app/bin/Orvantis", elf, 0o100755)
    if kind == "dotdot":
        entry(archive, "../x", b"outside\n", 0o100644)
    elif kind == "absolute":
        entry(archive, absolute, b"outside\n", 0o100644)
    elif kind == "passwd-link":
        entry(archive, "Orvantis.app/passwd", b"/etc/passwd", 0o120777)
    elif kind == "setuid":
        entry(archive, "Orvantis.app/bin/helper", elf, 0o104755)
    elif kind == "large":
        entry(archive, "Orvantis.app/share/noise", os.urandom(512 * 1024), 0o100644)
PY
}
for kind in plain dotdot absolute passwd-link setuid; do
  small_bundle "$feed/$kind.zip" "$version" "$build_number" "$kind" || fail_now "write the $kind archive"
done
small_bundle "$peer/large.zip" "$version" "$build_number" large || fail_now "write the large archive"
# The same signature with its first bit flipped.
flipped=$(signature_of "$feed/plain.zip" | base64 -d | python3 -c '
import base64, sys
data = bytearray(sys.stdin.buffer.read()); data[0] ^= 1; print(base64.b64encode(data).decode())')

start_feed "$feed" https
https_port=$FEED_PORT
start_feed "$peer" https
peer_pid=$FEED_PID
peer_port=$FEED_PORT
# The no-key run reads a plain http feed on 127.0.0.1 (allowed there), so it needs no certificate.
mkdir -p "$T/plain"
start_feed "$T/plain"
http_port=$FEED_PORT
cp "$feed/plain.zip" "$T/plain/"
write_manifest "$T/plain/manifest.json" "$version" "$build_number" "http://127.0.0.1:$http_port/files/plain.zip" \
  "$T/plain/plain.zip"
files=https://127.0.0.1:$https_port/files

# --- What the driver shows, for the case under way.
last_texts() { tail -1 "$REPORT/texts.log" 2>/dev/null | cut -f2-; }
showing() { last_texts | grep -qF -- "$1"; }
mark() { FROM=$(wc -l <"$REPORT/states.log" 2>/dev/null || echo 0); }
reached() { tail -n +$((FROM + 1)) "$REPORT/states.log" 2>/dev/null | cut -f2 | grep -qx "$1"; }
samples() { cat "$REPORT/samples" 2>/dev/null || echo 0; }
# Only this run's: other tests running beside this one swap their own copies.
swap_scripts() { ls "$updates"/orvantis-swap-* 2>/dev/null; pgrep -af orvantis-swap- | grep -F "$updates/"; }

start_in() { # start_in LANGUAGE [CA-FILE]: the driver in that language, its window shown
  printf '[General]\nOrvantis.appLanguage=%s\n' "$1" >"$XDG_CONFIG_HOME/Orvantis/Orvantis.conf"
  if [ "$1" = pl ]; then
    L_MENU="Sprawdź aktualizacje…" L_CHECK="Sprawdź" L_INSTALL="Pobierz i zainstaluj teraz" L_ERROR="Błąd aktualizacji"
    L_UPTODATE="Masz najnowszą wersję Orvantis" L_RETRY="Spróbuj ponownie" L_BROWSER="Pobierz z przeglądarki"
    L_NETWORK="Błąd sieci podczas sprawdzania aktualizacji: " L_SIGNING="Weryfikacja podpisu aplikacji nie powiodła się: "
    L_ED25519="Podpis kryptograficzny Ed25519 aktualizacji jest nieprawidłowy." L_EXTRACT="Nie udało się rozpakować aktualizacji: "
    L_NO_KEY="nie skonfigurowano klucza podpisu aktualizacji"
  else
    L_MENU="Check for Updates…" L_CHECK="Check" L_INSTALL="Download & Install Now" L_ERROR="Update Error"
    L_UPTODATE="You're up to date" L_RETRY="Retry" L_BROWSER="Download in Browser"
    L_NETWORK="Network error while checking updates: " L_SIGNING="Application code signature verification failed: "
    L_ED25519="Update cryptographic Ed25519 signature is invalid." L_EXTRACT="Failed to extract update archive: "
    L_NO_KEY="no update signing key is configured"
  fi
  LANG_NOW=$1
  start_driver "$bundle" "$T/report-$1-$RUN" ${2:+"$2"}
  wait_for "shows menubar Orvantis" 600 || fail_now "$1: the driver shows its window and menus"
  FROM=0
}
stop_driver() { # and the installed files compared whole with what they were
  kill "$DRIVER" 2>/dev/null
  wait "$DRIVER" 2>/dev/null
  check "$LANG_NOW, $RUN run: the installed tree's names, modes, sizes and SHA-256 as before" \
    'tree_state "$bundle" | cmp -s - "$T/tree.before"'
}

# check_or_open: a check by the sheet's header button, or through the menu when the sheet is not open yet.
check_or_open() {
  mark
  if shows button "$L_CHECK"; then
    click button "$L_CHECK"
  else
    click menubar Orvantis && click menu "$L_MENU"
  fi
}

# refused NAME MESSAGE OFFER: "Update Error" with MESSAGE (a fixed part of it) after the flow failed;
# the two buttons when OFFER is "offer", none otherwise; then what must hold after every refusal.
refused() {
  local name="$LANG_NOW: $1" message=$2 offer=$3
  check "$name: Update Error" 'wait_for "reached failed" 600 && wait_for "showing \"\$L_ERROR\"" 100'
  check "$name: the message \"$message…\"" 'showing "$message"'
  if [ "$offer" = offer ]; then
    check "$name: Retry and Download in Browser stand by the offer" 'showing "[$L_RETRY]" && showing "[$L_BROWSER]"'
  else
    check "$name: no Retry or Download in Browser without an offer" '! showing "[$L_RETRY]" && ! showing "[$L_BROWSER]"'
  fi
  showing "$message" || last_texts
  held "$1"
}
held() {
  local name="$LANG_NOW: $1" before
  before=$(samples)
  check "$name: the installed tree is unchanged (names, modes, sizes, inodes, change times)" \
    'tree_stamp "$bundle" | cmp -s - "$T/stamp.before"'
  check "$name: no swap script" '[ -z "$(swap_scripts)" ]'
  check "$name: sampling goes on" 'alive "$DRIVER" && wait_for "[ \$(samples) -gt $before ]" 80'
}
offer_then_install() { # the offer of the current manifest, then "Download & Install Now"
  check_or_open
  wait_for "reached available" 600 && wait_for 'shows button "$L_INSTALL"' 200 || { ko "$LANG_NOW: $1: the offer"; return 1; }
  mark
  click button "$L_INSTALL"
}
manifest() { write_manifest "$feed/manifest.json" "$@"; }

RUN=0
for language in en pl; do
  # --- Signing key and the test's CA: the refusals of the flow itself, one after another in one sheet.
  RUN=keyed
  export ORVANTIS_UPDATE_FEED_URL=$files/manifest.json ORVANTIS_UPDATE_ED25519_PUBKEY=$PUBLIC_KEY
  start_in "$language" "$keys/ca.pem"

  manifest "$old_version" "$old_build" "$files/plain.zip" "$feed/plain.zip"
  check_or_open
  check "$language: nothing newer: up to date" 'wait_for "reached up-to-date" 600 && wait_for "showing \"\$L_UPTODATE\"" 100'
  check "$language: nothing newer: no error and no buttons of an offer" '! showing "$L_ERROR" && ! showing "[$L_RETRY]"'
  held "nothing newer"

  manifest "$version" "$build_number" "$files/plain.zip" "$feed/plain.zip" "$flipped"
  offer_then_install "flipped signature bit" && refused "flipped signature bit" "$L_ED25519" offer
  : >"$REPORT/opened.log"
  click button "$L_BROWSER"
  check "$language: Download in Browser hands the archive's address to the desktop" \
    'wait_for "grep -qF \"$files/plain.zip\" \"$REPORT/opened.log\"" 100'

  size=$(stat -c %s "$feed/plain.zip")
  manifest "$version" "$build_number" "$files/plain.zip" "$feed/plain.zip" "" $((size - 1))
  offer_then_install "size below the archive's" \
    && refused "size below the archive's" "${L_NETWORK}the server announces $size bytes, more than the $((size - 1)) bytes expected" offer

  manifest "$(version_after "$version")" $((build_number + 1)) "$files/plain.zip" "$feed/plain.zip"
  offer_then_install "announced above what it holds" \
    && refused "announced above what it holds" "${L_SIGNING}bundle version $version ($build_number) differs from the offered $(version_after "$version")" offer

  for hostile in "dotdot|entry '../x' has a '..' component" "absolute|entry '$T/absolute-x' has an absolute name" \
      "passwd-link|symbolic link 'Orvantis.app/passwd' points to the absolute path /etc/passwd" \
      "setuid|entry 'Orvantis.app/bin/helper' is setuid or setgid"; do
    kind=${hostile%%|*}
    manifest "$version" "$build_number" "$files/$kind.zip" "$feed/$kind.zip"
    offer_then_install "hostile $kind" && refused "hostile $kind" "$L_EXTRACT${hostile#*|}" offer
  done
  check "$language: nothing was written outside the staging folder" \
    '[ ! -e "$T/absolute-x" ] && [ -z "$(find "$HOME" "$T/Applications" -name x -o -name passwd 2>/dev/null)" ]'

  # The peer dies while the transfer is held after its first piece.
  touch "$peer/hold"
  manifest "$version" "$build_number" "https://127.0.0.1:$peer_port/trickle/large.zip" "$peer/large.zip"
  if offer_then_install "peer killed"; then
    wait_for "reached downloading" 400
    wait_for "grep -q '^/trickle/large.zip' '$peer/requests.log'" 200
    sleep 0.3
    kill "$peer_pid"
    refused "peer killed mid-download" "$L_NETWORK" offer
    check "$language: peer killed: the partial download is gone" '[ -z "$(find "$updates" -name large.zip)" ]'
  fi
  rm -f "$peer/hold"
  start_feed "$peer" https
  peer_pid=$FEED_PID
  peer_port=$FEED_PORT
  stop_driver

  # --- No signing key configured: the offer stands, the install stops at once.
  RUN=keyless
  export ORVANTIS_UPDATE_FEED_URL=http://127.0.0.1:$http_port/files/manifest.json
  unset ORVANTIS_UPDATE_ED25519_PUBKEY
  start_in "$language"
  offer_then_install "no key" && refused "no key configured" "$L_SIGNING$L_NO_KEY" offer
  check "$language: no key: the archive was never requested" '! grep -q "^/files/plain.zip" "$T/plain/requests.log"'
  stop_driver

  # --- A feed over https that no authority the program trusts vouches for: the check itself fails.
  RUN=untrusted
  export ORVANTIS_UPDATE_FEED_URL=$files/manifest.json ORVANTIS_UPDATE_ED25519_PUBKEY=$PUBLIC_KEY
  manifest "$version" "$build_number" "$files/plain.zip" "$feed/plain.zip"
  start_in "$language"
  check_or_open
  refused "untrusted https feed" "$L_NETWORK" none
  stop_driver
done
