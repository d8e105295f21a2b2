#!/usr/bin/env bash
# orvantis-probe --json against the system's own tools, the way a script would compare them.
set -euo pipefail
probe=$1
export LC_ALL=C
"$probe" --json > /dev/null || { echo "orvantis-probe --json failed"; exit 1; }
python3 - "$probe" <<'PY'
import json, os, platform, subprocess, sys
report = json.loads(subprocess.run([sys.argv[1], "--json"], check=True, capture_output=True, text=True,
                                   stdin=subprocess.DEVNULL, timeout=60).stdout)
def tool(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=30).stdout.strip()
failures = []
def expect(name, got, want):
    if got != want:
        failures.append(f"{name}: probe {got!r}, system {want!r}")
hw, profile = report["hardware"], report["profile"]
expect("hardware.logicalCores", hw["logicalCores"], int(tool("getconf", "_NPROCESSORS_ONLN")))
expect("hardware.architecture", hw["architecture"], tool("uname", "-m"))
with open("/proc/meminfo") as meminfo:
    kib = int(meminfo.readline().split()[1])
expect("hardware.totalMemoryBytes", hw["totalMemoryBytes"], kib * 1024)
expect("hardware.coreTopologies", len(hw["coreTopologies"]), hw["logicalCores"])
expect("profile.kernelVersion", profile["kernelVersion"], tool("uname", "-sr"))
expect("profile.pageSizeBytes", profile["pageSizeBytes"], int(tool("getconf", "PAGESIZE")))
pretty = tool("sh", "-c", '. /etc/os-release && printf "%s" "$PRETTY_NAME"')
if pretty:
    expect("profile.osVersion", profile["osVersion"], pretty)
size = int(tool("df", "-B1", "--output=size", "/").splitlines()[1])
expect("profile.storage.totalBytes", profile["storage"]["totalBytes"], size)
for language in ("pl", "en"):
    if not report["formatters"][language]["memory"]:
        failures.append(f"formatters.{language}.memory is empty")
expect("formatters.pl.percent", report["formatters"]["pl"]["percent"], "42,5%")
expect("formatters.en.percent", report["formatters"]["en"]["percent"], "42.5%")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
PY
