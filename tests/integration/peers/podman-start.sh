#!/bin/bash
# Starts the Podman API service as a Docker-Engine-API peer: private store, private socket, no
# registry (the image is a busybox tree made here), runc with cgroupfs, no network.
# ORVANTIS_PODMAN_DIR: the folder for store, config and logs (default: a folder per user under
# $XDG_RUNTIME_DIR or /tmp); ORVANTIS_PODMAN_SOCKET: the API socket (default $ORVANTIS_PODMAN_DIR/podman.sock).
# When Podman cannot run here, the reason goes to $ORVANTIS_PODMAN_DIR/unavailable and the script
# exits 0, so the tests can say why they skip.
set -u
W=${ORVANTIS_PODMAN_DIR:-${XDG_RUNTIME_DIR:-/tmp}/orvantis-podman-$(id -u)}
SOCK=${ORVANTIS_PODMAN_SOCKET:-$W/podman.sock}
rm -rf "$W"
mkdir -p "$W/tmp" "$W/rootfs"/{bin,etc,proc,sys,dev,tmp} || exit 1
unavailable() {
  printf '%s\n' "$1" > "$W/unavailable"
  echo "podman peer unavailable: $1"
  exit 0
}
command -v podman >/dev/null || unavailable "podman is not installed"
# crun refuses the hybrid cgroup layout of the CI machines; runc handles it.
command -v runc >/dev/null || unavailable "runc is not installed"
command -v busybox >/dev/null || unavailable "busybox is not installed"

# The image: busybox with the libraries it links against, so no registry and no download is needed.
cp "$(command -v busybox)" "$W/rootfs/bin/busybox"
for library in $(ldd "$(command -v busybox)" 2>/dev/null | grep -o '/[^ ]*'); do
  mkdir -p "$W/rootfs$(dirname "$library")" && cp -L "$library" "$W/rootfs$library"
done
for applet in sh sleep cat ls ps; do ln -sf busybox "$W/rootfs/bin/$applet"; done
echo 'root:x:0:0:root:/:/bin/sh' > "$W/rootfs/etc/passwd"
echo 'root:x:0:' > "$W/rootfs/etc/group"

# Soft and hard ulimits set equal and low: without CAP_SYS_RESOURCE the runtime may not change them otherwise.
nofile=1024; nproc=1024
cat > "$W/containers.conf" <<CONF
[containers]
default_ulimits = ["nofile=$nofile:$nofile", "nproc=$nproc:$nproc"]
netns = "none"
[engine]
cgroup_manager = "cgroupfs"
events_logger = "file"
events_logfile_path = "$W/events.log"
runtime = "runc"
tmp_dir = "$W/tmp"
CONF
cat > "$W/storage.conf" <<CONF
[storage]
driver = "vfs"
runroot = "$W/run"
graphroot = "$W/root"
CONF
export CONTAINERS_CONF=$W/containers.conf CONTAINERS_STORAGE_CONF=$W/storage.conf
echo "$SOCK" > "$W/socket-path"

tar -C "$W/rootfs" -cf - . | podman import --change 'CMD ["/bin/sleep","3600"]' - localhost/orv-test-busybox:1 \
    >"$W/import.log" 2>&1 || unavailable "podman import failed: $(tail -n 2 "$W/import.log" | tr '\n' ' ')"
podman system service --time=0 "unix://$SOCK" >"$W/service.log" 2>&1 &
echo $! > "$W/service.pid"
for _ in $(seq 1 100); do
  curl -sf --unix-socket "$SOCK" http://localhost/_ping >/dev/null 2>&1 && break
  sleep 0.1
done
curl -sf --unix-socket "$SOCK" http://localhost/_ping >/dev/null 2>&1 \
  || unavailable "the podman API service did not answer: $(tail -n 2 "$W/service.log" | tr '\n' ' ')"
# One container that runs before any test does; --init so that a stop ends it at once.
podman run -d --name orv-test-c1 --init --network none localhost/orv-test-busybox:1 >"$W/run.log" 2>&1 \
  || unavailable "podman run failed: $(tail -n 2 "$W/run.log" | tr '\n' ' ')"
echo "podman API on $SOCK (service pid $(cat "$W/service.pid"))"
