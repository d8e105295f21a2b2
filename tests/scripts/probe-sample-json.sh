#!/usr/bin/env bash
# orvantis-probe --sample --json: one full tick bundle of this machine, checked against ps and /proc.
set -euo pipefail
probe=$1
export LC_ALL=C
python3 - "$probe" <<'PY'
import json, os, subprocess, sys
bundle = json.loads(subprocess.run([sys.argv[1], "--sample", "--json"], check=True, capture_output=True, text=True,
                                   stdin=subprocess.DEVNULL, timeout=60).stdout)
failures = []
def expect(name, ok, detail=""):
    if not ok:
        failures.append(f"{name} {detail}")
keys = {"cpu", "memory", "gpu", "disk", "volumes", "smart", "network", "ports", "thermal", "processes",
        "totalThreads", "guiAppCount", "latencyMs"}
expect("keys", set(bundle) == keys, sorted(set(bundle) ^ keys))
expect("latencyMs is null", bundle["latencyMs"] is None)
for part in ("cpu", "memory", "disk", "network", "thermal", "volumes", "ports", "processes"):
    expect(f"{part} present", bundle[part] is not None)
expect("cpu.cores", len(bundle["cpu"]["cores"]) == os.cpu_count(), len(bundle["cpu"]["cores"]))
ps = len(subprocess.run(["ps", "-e", "-o", "pid="], check=True, capture_output=True, text=True).stdout.split())
count = len(bundle["processes"])
expect("process count near ps -e", abs(count - ps) <= 0.05 * ps, f"{count} vs {ps}")
expect("totalThreads", bundle["totalThreads"] == sum(p["threadCount"] for p in bundle["processes"]))
expect("guiAppCount", bundle["guiAppCount"] == sum(1 for p in bundle["processes"] if p["isGUIApp"]))
expect("root volume", any(v["mountPath"] == "/" for v in bundle["volumes"]))
with open("/proc/meminfo") as meminfo:
    kib = int(meminfo.readline().split()[1])
expect("memory.totalBytes", bundle["memory"]["totalBytes"] == kib * 1024)
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
PY
