# shellcheck shell=bash disable=SC2034
# Shared by the update X tests (sourced after lib.sh): the offered bundle and its signature, the test's
# own certificate authority, the feed peer, an installed copy one version back, and the driver
# (peers/UpdateFlowDriver.cpp) with the helpers that read what it shows and click there.
# Expects ORVANTIS_BUILD_DIR, ORVANTIS_SOURCE_DIR and ORVANTIS_UPDATE_DRIVER in the environment.

build=$ORVANTIS_BUILD_DIR
keys=$T/keys
mkdir -p "$keys"

fail_now() { ko "$1"; exit 1; }
field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }

# The version before VERSION (1.2.1 → 1.2.0, 1.2.0 → 1.1.99) and after it (1.2.1 → 1.2.2).
version_before() {
  python3 -c '
import sys
v = [int(p) for p in sys.argv[1].split(".")] + [0, 0]
major, minor, patch = v[:3]
print(f"{major}.{minor}.{patch - 1}" if patch else f"{major}.{minor - 1}.99" if minor else f"{major - 1}.99.99")' "$1"
}
version_after() { python3 -c 'import sys; v = (sys.argv[1].split(".") + ["0", "0"])[:3]; v[2] = str(int(v[2]) + 1); print(".".join(v))' "$1"; }

# A fresh Ed25519 key: its private half in $keys/signing.pem, the public one (base64) in PUBLIC_KEY.
make_signing_key() {
  openssl genpkey -algorithm ed25519 -out "$keys/signing.pem" 2>/dev/null || fail_now "make an Ed25519 key"
  PUBLIC_KEY=$(openssl pkey -in "$keys/signing.pem" -pubout -outform DER | tail -c 32 | base64 -w0)
}
signature_of() { # the base64 Ed25519 signature of FILE by that key
  openssl pkeyutl -sign -rawin -inkey "$keys/signing.pem" -in "$1" -out "$keys/signature.bin" && base64 -w0 "$keys/signature.bin"
}

# This build's bundle as orvantis-package makes it, zipped into FOLDER: PACKAGE_ZIP, VERSION, BUILD_NUMBER
# and NEW_SHA (of its bin/Orvantis).
make_package() {
  cmake --install "$build" --prefix "$T/package/Orvantis.app" >"$T/install-package.log" 2>&1 \
    || fail_now "cmake --install of the package"
  VERSION=$(field "$T/package/Orvantis.app/bundle-info.json" CFBundleShortVersionString)
  BUILD_NUMBER=$(field "$T/package/Orvantis.app/bundle-info.json" CFBundleVersion)
  PACKAGE_ZIP=$1/Orvantis-$VERSION.zip
  (cd "$T/package" && cmake -E tar cf "$PACKAGE_ZIP" --format=zip Orvantis.app) || fail_now "zip the package"
  NEW_SHA=$(sha256sum "$T/package/Orvantis.app/bin/Orvantis" | cut -c1-64)
}

# The certificate authority of this test ($keys/ca.pem) and a certificate for 127.0.0.1 it signed.
make_test_ca() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Orvantis test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
    -keyout "$keys/ca.key" -out "$keys/ca.pem" 2>/dev/null || fail_now "make the CA"
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$keys/server.key" -out "$keys/server.csr" 2>/dev/null || fail_now "make the server key"
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$keys/server.ext"
  openssl x509 -req -in "$keys/server.csr" -CA "$keys/ca.pem" -CAkey "$keys/ca.key" -CAcreateserial -days 2 \
    -extfile "$keys/server.ext" -out "$keys/server.pem" 2>/dev/null || fail_now "sign the server certificate"
}

# start_feed FOLDER [https]: serves FOLDER on 127.0.0.1 (https with the test's certificate); its pid in
# FEED_PID, its port in FEED_PORT. Requests are logged to FOLDER/requests.log.
start_feed() {
  local folder=$1 out
  out=$folder/../$(basename "$folder").out
  if [ "${2:-}" = https ]; then
    python3 "$ORVANTIS_SOURCE_DIR/tests/integration/peers/update_feed_server.py" "$folder" "$keys/server.pem" \
      "$keys/server.key" >"$out" 2>"$out.log" &
  else
    python3 "$ORVANTIS_SOURCE_DIR/tests/integration/peers/update_feed_server.py" "$folder" >"$out" 2>"$out.log" &
  fi
  FEED_PID=$!
  STARTED+=("$FEED_PID")
  wait_for "grep -q '^PORT ' '$out'" 200 || fail_now "the feed server starts"
  FEED_PORT=$(sed -n 's/^PORT //p' "$out")
}

# write_manifest PATH VERSION BUILD URL ARCHIVE [SIGNATURE [SIZE]]: offers ARCHIVE (its SHA-256; its size
# unless SIZE is given) for this machine; SIGNATURE defaults to the archive's own.
write_manifest() {
  local signature=${6:-$(signature_of "$5")}
  python3 - "$1" "$2" "$3" "$4" "$(sha256sum "$5" | cut -c1-64)" "${7:-$(stat -c %s "$5")}" "$signature" <<'PY'
import json, platform, sys
path, version, build, url, sha, size, signature = sys.argv[1:]
asset = {"version": version, "build_number": int(build), "url": url, "sha256": sha, "size_bytes": int(size),
         "ed25519_signature": signature}
json.dump({"schema_version": 1, "latest_version": version, "build_number": int(build),
           "release_notes_en": "Steadier sampling.", "release_notes_pl": "Stabilniejsze próbkowanie.",
           "platforms": {"linux-" + platform.machine(): asset}}, open(path + ".new", "w"))
PY
  mv "$1.new" "$1"
}

# install_copy FOLDER VERSION BUILD: this build installed in FOLDER, its identity set to VERSION (BUILD),
# the driver in its bin/.
install_copy() {
  cmake --install "$build" --prefix "$1" >"$T/install-$(basename "$1").log" 2>&1 || fail_now "cmake --install into $1"
  printf '{"CFBundleIdentifier": "%s", "CFBundleShortVersionString": "%s", "CFBundleVersion": "%s"}\n' \
    "$(field "$1/bundle-info.json" CFBundleIdentifier)" "$2" "$3" >"$1/bundle-info.json"
  cp "$ORVANTIS_UPDATE_DRIVER" "$1/bin/orvantis-update-driver"
}

# Names, modes, sizes and SHA-256 of every file under FOLDER, one a line.
tree_state() {
  (cd "$1" && find . -printf '%p %M %s\n' | sort && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
# Names, modes, sizes, inodes and change times: no write, rename or mode change goes unseen, and no file
# is read (hashing a 600 MB tree takes seconds; tree_state is kept for the end of a run).
tree_stamp() { (cd "$1" && find . -printf '%p %M %s %i %C@\n' | sort); }

# start_driver BUNDLE REPORT [CA-FILE]: the driver from BUNDLE/bin/, writing to REPORT; pid in DRIVER.
start_driver() {
  REPORT=$2
  mkdir -p "$REPORT"
  "$1/bin/orvantis-update-driver" "$REPORT" ${3:+"$3"} >"$T/driver-$(basename "$REPORT").log" 2>&1 &
  DRIVER=$!
  STARTED+=("$DRIVER")
}

# Where the driver shows TEXT of KIND ("button", "label", "menubar", "menu"): "x y", or nothing.
position() { awk -F'\t' -v kind="$1" -v text="$2" '$1 == kind && $4 == text { print $2, $3; exit }' "$REPORT/widgets" 2>/dev/null; }
shows() { [ -n "$(position "$1" "$2")" ]; }
click() { # click KIND TEXT: waits up to 20 s for it, then clicks its centre
  wait_for "shows '$1' '$2'" 400 || return 1
  local xy
  xy=$(position "$1" "$2")
  # shellcheck disable=SC2086
  xdotool mousemove --sync $xy click 1
}
said() { grep -qF -- "$1" "$REPORT/texts.log" 2>/dev/null; }

# stop_by_pid PID WHAT: SIGTERM to a program the test did not start itself, and the check that it ends.
stop_by_pid() {
  kill "$1"
  for _ in $(seq 1 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  check "$2 stops on SIGTERM, by its pid" "! kill -0 $1"
}
