# Orvantis remote agent. Sent on the standard input of a remote `sh`; prints an INIT block, then one
# TICK block per "SAMPLE" line until "QUIT" or the end of input. It only reads: every figure is
# printed as the text the system gave, and all arithmetic happens in the monitor.
#
# Written for dash, busybox sh, bash --posix and macOS /bin/sh with mawk, gawk, busybox awk or BWK awk.
# Every action lives in a function and the last line calls it: the shell reads this script from
# stdin in blocks, and nothing may run before the whole text is parsed. Every command reads
# /dev/null, so no tool swallows a command line meant for the loop.

agent_first_line() {
  # Keeps the first line of $agent_v: a value with a line break would forge a key line.
  agent_v=${agent_v%%"$agent_nl"*}
}

# Joins a line that begins with "@" or "===" onto the line before it, so outside text (mount
# paths, interface or command names) can never open a section or end a block.
agent_guard() {
  awk 'function out() { if (have) print prev }
    /^@/ || /^===/ { if (have) { prev = prev " " $0 } else { prev = " " $0; have = 1 }; next }
    { out(); prev = $0; have = 1 }
    END { out() }'
}

agent_init_common() {
  OS=$(uname -s 2>/dev/null </dev/null)
  [ -n "$OS" ] || OS=Linux
  agent_v=$(hostname 2>/dev/null </dev/null); agent_first_line
  [ -n "$agent_v" ] || { agent_v=$(cat 2>/dev/null </etc/hostname); agent_first_line; }
  HOSTNAME_VAL=${agent_v:-remote}
  agent_v=$(uname -sr 2>/dev/null </dev/null); agent_first_line
  KERNEL_VAL=${agent_v:-unknown}
  agent_v=$(uname -m 2>/dev/null </dev/null); agent_first_line
  ARCH_VAL=${agent_v:-x86_64}
  agent_v=$(getconf PAGESIZE 2>/dev/null </dev/null); agent_first_line
  [ -n "$agent_v" ] || { agent_v=$(getconf PAGE_SIZE 2>/dev/null </dev/null); agent_first_line; }
  PAGE_SIZE=${agent_v:-4096}
  HAS_NVIDIA=0
  command -v nvidia-smi >/dev/null 2>&1 </dev/null && HAS_NVIDIA=1
  echo "===ZELKON:INIT==="
  printf '%s\n' "OS=$OS"
  printf '%s\n' "HOSTNAME=$HOSTNAME_VAL"
  printf '%s\n' "KERNEL=$KERNEL_VAL"
  printf '%s\n' "ARCH=$ARCH_VAL"
  printf '%s\n' "PAGE_SIZE=$PAGE_SIZE"
  printf '%s\n' "HAS_NVIDIA=$HAS_NVIDIA"
}

agent_gpu_name() {
  GPU_NAME=
  if command -v lspci >/dev/null 2>&1 </dev/null; then
    GPU_NAME=$(lspci 2>/dev/null </dev/null | awk '
      /VGA compatible controller/ || /3D controller/ || /Display controller/ {
        i = index($0, ": "); if (i == 0) { print ""; exit }
        r = substr($0, i + 2); j = index(r, ": "); if (j > 0) r = substr(r, 1, j - 1)
        print r; exit }')
  fi
  [ -n "$GPU_NAME" ] && return
  for agent_d in /sys/class/drm/card[0-9]/device; do
    [ -r "$agent_d/vendor" ] || continue
    agent_v=$(cat 2>/dev/null <"$agent_d/vendor")
    case $agent_v in
      0x1002) GPU_NAME="AMD Radeon GPU"; return ;;
      0x8086) GPU_NAME="Intel Integrated GPU"; return ;;
      0x10de) GPU_NAME="NVIDIA GPU"; return ;;
    esac
  done
}

agent_init_linux() {
  agent_v=
  [ -r /etc/os-release ] && agent_v=$(awk -F= '/^PRETTY_NAME=/ { v = $2; gsub(/"/, "", v); print v; exit }' \
    2>/dev/null </etc/os-release)
  printf '%s\n' "PRETTY_OS=${agent_v:-Linux $KERNEL_VAL}"
  agent_v=$(awk -F: '/^(model name|Hardware|Processor)[ \t]*:/ { v = $2; sub(/^[ \t]+/, "", v); print v; exit }' \
    2>/dev/null </proc/cpuinfo)
  printf '%s\n' "CPU_BRAND=${agent_v:-Linux CPU ($ARCH_VAL)}"
  agent_logical=$(awk '/^processor[ \t]*:/ { n++ } END { print n + 0 }' 2>/dev/null </proc/cpuinfo)
  case $agent_logical in ''|0) agent_logical=1 ;; esac
  printf '%s\n' "LOGICAL_CORES=$agent_logical"
  agent_v=$(awk -F: '/^core id[ \t]*:/ { if (!($2 in seen)) { seen[$2] = 1; n++ } } END { print n + 0 }' \
    2>/dev/null </proc/cpuinfo)
  case $agent_v in ''|0) agent_v=$agent_logical ;; esac
  printf '%s\n' "PHYSICAL_CORES=$agent_v"
  agent_v=$(awk '$1 == "MemTotal:" { print $2; exit }' 2>/dev/null </proc/meminfo)
  printf '%s\n' "MEM_TOTAL_KB=${agent_v:-0}"
  agent_v=$(awk '{ v = $1; sub(/\..*$/, "", v); print v; exit }' 2>/dev/null </proc/uptime)
  printf '%s\n' "UPTIME_SEC=${agent_v:-0}"
  agent_gpu_name
  printf '%s\n' "GPU_NAME=$GPU_NAME"
  echo "@PASSWD"
  awk -F: '{ print $3 ":" $1 }' 2>/dev/null </etc/passwd
}

agent_init_darwin() {
  agent_v=$(sw_vers -productVersion 2>/dev/null </dev/null); agent_first_line
  [ -n "$agent_v" ] || { agent_v=$(uname -r 2>/dev/null </dev/null); agent_first_line; }
  printf '%s\n' "PRETTY_OS=macOS $agent_v"
  agent_v=$(sysctl -n machdep.cpu.brand_string 2>/dev/null </dev/null); agent_first_line
  printf '%s\n' "CPU_BRAND=${agent_v:-Apple Silicon}"
  agent_v=$(sysctl -n hw.ncpu 2>/dev/null </dev/null); agent_first_line
  agent_logical=${agent_v:-1}
  printf '%s\n' "LOGICAL_CORES=$agent_logical"
  agent_v=$(sysctl -n hw.physicalcpu 2>/dev/null </dev/null); agent_first_line
  printf '%s\n' "PHYSICAL_CORES=${agent_v:-$agent_logical}"
  agent_v=$(sysctl -n hw.memsize 2>/dev/null </dev/null); agent_first_line
  case $agent_v in ''|*[!0-9]*) agent_v=0 ;; esac
  printf '%s\n' "MEM_TOTAL_KB=$((agent_v / 1024))"
  echo "UPTIME_SEC=0"
}

# The fixed files of a tick (they cannot vanish mid-read like a process's) are read by one awk: on the
# host a process start costs more than all the reading. The text of ip, nvidia-smi and df reaches it on
# descriptors 3, 4 and 5; the lists of thermal zones, fans and DRM files in the environment.
agent_fixed() {
  agent_ipv=$({ ip -o addr show 2>/dev/null </dev/null || ifconfig 2>/dev/null </dev/null; })
  agent_gpuv=
  [ "$HAS_NVIDIA" = 1 ] && agent_gpuv=$(nvidia-smi \
    --query-gpu=name,utilization.gpu,utilization.memory,memory.used,memory.total,temperature.gpu,power.draw \
    --format=csv,noheader,nounits 2>/dev/null </dev/null)
  agent_volv=
  if [ "$agent_slow" = 1 ]; then
    agent_volv=$(df -kPT 2>/dev/null </dev/null)
    [ -n "$agent_volv" ] || agent_volv=$(df -kP 2>/dev/null </dev/null)
  fi
  agent_drm=
  if [ "$HAS_NVIDIA" != 1 ]; then
    for agent_d in /sys/class/drm/card[0-9]/device; do
      [ -r "$agent_d/gpu_busy_percent" ] || [ -r "$agent_d/mem_info_vram_total" ] || continue
      for agent_v in BUSY:gpu_busy_percent VRAM_USED:mem_info_vram_used VRAM_TOTAL:mem_info_vram_total \
        GTT_USED:mem_info_gtt_used GTT_TOTAL:mem_info_gtt_total; do
        [ -r "$agent_d/${agent_v#*:}" ] && agent_drm="$agent_drm${agent_v%%:*} $agent_d/${agent_v#*:}$agent_nl"
      done
      for agent_f in "$agent_d"/hwmon/hwmon*/temp1_input; do
        [ -r "$agent_f" ] && { agent_drm="${agent_drm}TEMP $agent_f$agent_nl"; break; }
      done
      break
    done
  fi
  agent_zones=
  for agent_d in /sys/class/thermal/thermal_zone*; do
    [ -r "$agent_d/temp" ] && agent_zones="$agent_zones$agent_d$agent_nl"
  done
  agent_fans=
  for agent_f in /sys/class/hwmon/hwmon*/fan*_input; do
    [ -r "$agent_f" ] && agent_fans="$agent_fans$agent_f$agent_nl"
  done
  AGENT_GPU_NAME=${GPU_NAME:-Linux GPU} AGENT_DRM=$agent_drm AGENT_ZONES=$agent_zones AGENT_FANS=$agent_fans \
    awk -v ip="${agent_ipv:+1}" -v nvidia="$HAS_NVIDIA" -v gpu="${agent_gpuv:+1}" -v slow="$agent_slow" \
    -v vols="${agent_volv:+1}" '
    function cat(f,   l) { while ((getline l < f) > 0) print l; close(f) }
    # A line that begins with "@" or "===" joins the line before it, as agent_guard does.
    function guard(f,   l, prev, have) {
      have = 0
      while ((getline l < f) > 0) {
        if (l ~ /^@/ || l ~ /^===/) { if (have) { prev = prev " " l } else { prev = " " l; have = 1 } }
        else { if (have) print prev; prev = l; have = 1 }
      }
      close(f)
      if (have) print prev
    }
    function first(f,   l, v) { v = ""; if ((getline l < f) > 0) v = l; close(f); return v }
    function value(f,   l, v) { v = "0"; if ((getline l < f) > 0) v = l; close(f); return v }
    BEGIN {
      srand(); t = srand()
      print "===ZELKON:TICK:" t "000==="
      print "@CPU"
      f = "/proc/stat"; while ((getline l < f) > 0) if (l ~ /^cpu/) print l; close(f)
      print "@LOAD"
      cat("/proc/loadavg")
      print "@MEM"
      f = "/proc/meminfo"
      while ((getline l < f) > 0) {
        split(l, w)
        if (w[1] ~ /^(MemTotal|MemFree|MemAvailable|Buffers|Cached|SReclaimable|Active|Inactive|Slab|SwapTotal|SwapFree):$/) print l
      }
      close(f)
      print "@VM"
      f = "/proc/vmstat"
      while ((getline l < f) > 0) { split(l, w); if (w[1] == "pswpin" || w[1] == "pswpout") print l }
      close(f)
      print "@DISK"
      cat("/proc/diskstats")
      print "@NET"
      guard("/proc/net/dev")
      print "@IP"
      if (ip) guard("/dev/fd/3")
      if (nvidia == 1) {
        print "@GPU"
        if (gpu) guard("/dev/fd/4")
      } else if (ENVIRON["AGENT_DRM"] != "") {
        print "@GPU_DRM"
        print "NAME|" ENVIRON["AGENT_GPU_NAME"]
        n = split(ENVIRON["AGENT_DRM"], e, "\n")
        for (i = 1; i <= n; i++) {
          if (e[i] == "") continue
          k = e[i]; sub(/ .*/, "", k)
          print k "|" value(substr(e[i], length(k) + 2))
        }
      }
      if (slow == 1) {
        print "@VOLS"
        if (vols) guard("/dev/fd/5")
      }
      print "@THERM"
      n = split(ENVIRON["AGENT_ZONES"], e, "\n")
      for (i = 1; i <= n; i++) {
        if (e[i] == "") continue
        m = split(e[i], p, "/"); t = first(e[i] "/type")
        if (t == "") t = p[m]
        print "T|" t "|" value(e[i] "/temp")
      }
      n = split(ENVIRON["AGENT_FANS"], e, "\n")
      for (i = 1; i <= n; i++) if (e[i] != "") print "F|" e[i] "|" value(e[i])
    }' 2>/dev/null </dev/null 3<<AGENT_IP 4<<AGENT_GPU 5<<AGENT_VOLS
$agent_ipv
AGENT_IP
$agent_gpuv
AGENT_GPU
$agent_volv
AGENT_VOLS
}

# One pipeline for every process: a fork per process would pass the tick deadline on a busy host.
# Every file comes through one grep (each line named by its file's path) and tr, since busybox awk
# cannot hold NUL bytes; grep skips a process that ends halfway, where awk (mawk) aborts on the failed
# read and would lose the rest of the walk. Sixteen lines hold a stat whose name (15 bytes at most) is
# all line breaks, joined back with spaces, and reach past Uid in status. When ports are asked for too, the same awk joins the listing that
# waits on descriptor 3 (one process start fewer).
agent_proc() {
  echo "@PROC"
  {
    printf '%s\n' /proc/[0-9]*
    {
      printf '%s/cmdline\n' /proc/[0-9]*
      printf '%s/stat\n' /proc/[0-9]*
      printf '%s/status\n' /proc/[0-9]*
    } | xargs $AGENT_GREP -H -m 16 '' 2>/dev/null
  } </dev/null | tr '\000\t' '  ' | awk -v ports="$agent_ports" '
    BEGIN { OFS = "\t" }
    /^\/proc\/[0-9]+$/ { p = substr($0, 7); if (!(p in listed)) { listed[p] = 1; order[++n] = p }; next }
    substr($0, 1, 6) == "/proc/" {
      i = index($0, ":"); f = substr($0, 7, i - 7); j = index(f, "/")
      if (j == 0) next
      p = substr(f, 1, j - 1); f = substr(f, j + 1); l = substr($0, i + 1)
      if (f == "cmdline") { if (!(p in cmd)) cmd[p] = l }
      else if (f == "stat") stat[p] = (p in stat) ? stat[p] " " l : l
      else if (f == "status" && substr(l, 1, 4) == "Uid:") { split(substr(l, 5), u, " "); uid[p] = u[1] }
    }
    END {
      for (k = 1; k <= n; k++) {
        p = order[k]; s = (p in stat) ? stat[p] : ""
        o = index(s, "(")
        if (o == 0 || !match(s, /\)[^)]*$/) || RSTART < o) continue
        c = RSTART
        if (split(substr(s, c + 2), x, " ") < 22) continue
        name = substr(s, o + 1, c - o - 1)
        id = (p in uid) ? uid[p] : ""
        if (id == "") id = "0"
        print p, x[2], id, x[1], x[18], x[22], x[21], x[12], x[13], x[20], name, cmd[p]
      }
      if (ports == 1) {
        print "@PORTS"
        have = 0
        while ((getline l < "/dev/fd/3") > 0) {
          if (l ~ /^(tcp|udp|Netid|Proto|Active)/) { if (have) print prev; prev = l; have = 1 }
          else if (have) { prev = prev " " l } else { prev = " " l; have = 1 }
        }
        if (have) print prev
      }
    }'
}

agent_listening() {
  if command -v ss >/dev/null 2>&1 </dev/null; then
    ss -H -tulnp 2>/dev/null </dev/null
  elif command -v netstat >/dev/null 2>&1 </dev/null; then
    netstat -tulnp 2>/dev/null </dev/null || netstat -tuln 2>/dev/null </dev/null
  fi
}

# A process name printed by ss holding a line break would start a line of its own: any line that
# starts neither with a protocol nor with a heading is joined onto the one before.
agent_ports() {
  echo "@PORTS"
  agent_listening | awk 'function out() { if (have) print prev }
    /^(tcp|udp|Netid|Proto|Active)/ { out(); prev = $0; have = 1; next }
    { if (have) { prev = prev " " $0 } else { prev = " " $0; have = 1 } }
    END { out() }'
}

agent_vols() {
  echo "@VOLS"
  agent_v=$(df -kPT 2>/dev/null </dev/null)
  [ -n "$agent_v" ] || agent_v=$(df -kP 2>/dev/null </dev/null)
  [ -n "$agent_v" ] && printf '%s\n' "$agent_v" | agent_guard
}

agent_tick_linux() {
  agent_fixed
  if [ "$agent_procs" = 1 ] && [ "$agent_ports" = 1 ]; then
    agent_listening | { agent_proc; } 3<&0
  else
    [ "$agent_procs" = 1 ] && agent_proc
    [ "$agent_ports" = 1 ] && agent_ports
  fi
}

agent_tick_darwin() {
  echo "@DARWIN_LOAD"
  sysctl -n vm.loadavg 2>/dev/null </dev/null
  echo "@DARWIN_VM"
  vm_stat 2>/dev/null </dev/null | agent_guard
  echo "@DARWIN_NET"
  netstat -ibn 2>/dev/null </dev/null | agent_guard
  [ "$agent_slow" = 1 ] && agent_vols
  if [ "$agent_procs" = 1 ]; then
    echo "@DARWIN_PROC"
    ps -axo pid=,ppid=,uid=,user=,state=,rss=,vsz=,pcpu=,comm= 2>/dev/null </dev/null | agent_guard
  fi
  if [ "$agent_ports" = 1 ]; then
    echo "@DARWIN_PORTS"
    lsof -nP -iTCP -sTCP:LISTEN 2>/dev/null </dev/null | agent_guard
  fi
}

agent_tick() {
  set -f
  set -- $1
  set +f
  agent_procs=${2:-1}; agent_ports=${3:-0}; agent_slow=${4:-0}
  if [ "$OS" = Linux ]; then
    agent_tick_linux
  else
    agent_v=$(date +%s 2>/dev/null </dev/null)
    case $agent_v in ''|*[!0-9]*) echo "===ZELKON:TICK:0===" ;; *) printf '%s\n' "===ZELKON:TICK:${agent_v}000===" ;; esac
    agent_tick_darwin
  fi
  echo "===ZELKON:END==="
}

agent_main() {
  LC_ALL=C
  export LC_ALL
  agent_nl='
'
  AGENT_GREP=grep
  echo x | grep -a x >/dev/null 2>&1 && AGENT_GREP="grep -a"
  agent_init_common
  if [ "$OS" = Linux ]; then agent_init_linux; else agent_init_darwin; fi
  echo "===ZELKON:INIT_END==="
  while IFS= read -r agent_line; do
    case $agent_line in
      QUIT*) exit 0 ;;
      SAMPLE*) agent_tick "$agent_line" ;;
    esac
  done
  exit 0
}

agent_main
