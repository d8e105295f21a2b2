#!/bin/bash
# Makes gawk available to the remote-agent tests without installing it: installing gawk would move
# /usr/bin/awk away from mawk, the awk the agent meets on most Debian hosts. The package and its
# library are downloaded and unpacked into $1; $1/gawk/awk runs it. When that is impossible, the
# reason is written to $1/gawk-unavailable and the gawk cases are skipped.
set -u
dir=${1:?usage: agent-awks-start.sh FOLDER}
rm -rf "$dir"
mkdir -p "$dir/download" "$dir/gawk"
unavailable() {
  printf '%s\n' "$1" > "$dir/gawk-unavailable"
  exit 0
}
command -v apt-get >/dev/null || unavailable "apt-get is missing, so gawk cannot be downloaded"
command -v dpkg-deb >/dev/null || unavailable "dpkg-deb is missing, so gawk cannot be unpacked"
cd "$dir/download" || exit 1
if ! apt-get download gawk libsigsegv2 >download.log 2>&1; then
  # The package lists may be missing on a fresh machine.
  apt-get update -q >>download.log 2>&1
  apt-get download gawk libsigsegv2 >>download.log 2>&1 \
    || unavailable "apt-get download gawk libsigsegv2 failed: $(tail -n 2 download.log | tr '\n' ' ')"
fi
for deb in gawk_*.deb libsigsegv2_*.deb; do
  dpkg-deb -x "$deb" "$dir/gawk/root" || unavailable "dpkg-deb could not unpack $deb"
done
library=$(dirname "$(find "$dir/gawk/root" -name 'libsigsegv.so.2*' | head -n 1)")
cat > "$dir/gawk/awk" <<WRAPPER
#!/bin/sh
LD_LIBRARY_PATH="$library" exec "$dir/gawk/root/usr/bin/gawk" "\$@"
WRAPPER
chmod 755 "$dir/gawk/awk"
[ "$("$dir/gawk/awk" 'BEGIN { print 12345678901234 + 1 }' 2>&1)" = 12345678901235 ] \
  || unavailable "the unpacked gawk does not run: $("$dir/gawk/awk" 'BEGIN { print 1 }' 2>&1 | head -n 1)"
echo "gawk unpacked into $dir/gawk"
