#!/bin/bash
# Stops the peer podman-start.sh started and removes its folder (same environment variables).
set -u
W=${ORVANTIS_PODMAN_DIR:-${XDG_RUNTIME_DIR:-/tmp}/orvantis-podman-$(id -u)}
[ -d "$W" ] || exit 0
export CONTAINERS_CONF=$W/containers.conf CONTAINERS_STORAGE_CONF=$W/storage.conf
if [ -f "$W/containers.conf" ]; then
  # Containers go before the service: vfs keeps a mount per container until it is removed.
  podman rm -f -t 0 --all >/dev/null 2>&1 || true
fi
if [ -f "$W/service.pid" ]; then
  pid=$(cat "$W/service.pid")
  kill "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
fi
[ -f "$W/containers.conf" ] && podman image rm -a -f >/dev/null 2>&1
rm -rf "$W"
exit 0
