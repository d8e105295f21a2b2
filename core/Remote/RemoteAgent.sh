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

# Prints "KEY|value" for each "KEY path" line read, "0" when the file cannot be read after all.
agent_read_files() {
  awk '{ k = $1; f = substr($0, length(k) + 2); v = "0"
    if ((getline l < f) > 0) v = l
    close(f); print k "|" v }'
}

agent_drm_gpu() {
  for agent_d in /sys/class/drm/card[0-9]/device; do
    [ -r "$agent_d/gpu_busy_percent" ] || [ -r "$agent_d/mem_info_vram_total" ] || continue
    echo "@GPU_DRM"
    printf '%s\n' "NAME|${GPU_NAME:-Linux GPU}"
    {
      [ -r "$agent_d/gpu_busy_percent" ] && printf '%s\n' "BUSY $agent_d/gpu_busy_percent"
      [ -r "$agent_d/mem_info_vram_used" ] && printf '%s\n' "VRAM_USED $agent_d/mem_info_vram_used"
      [ -r "$agent_d/mem_info_vram_total" ] && printf '%s\n' "VRAM_TOTAL $agent_d/mem_info_vram_total"
      [ -r "$agent_d/mem_info_gtt_used" ] && printf '%s\n' "GTT_USED $agent_d/mem_info_gtt_used"
      [ -r "$agent_d/mem_info_gtt_total" ] && printf '%s\n' "GTT_TOTAL $agent_d/mem_info_gtt_total"
      for agent_f in "$agent_d"/hwmon/hwmon*/temp1_input; do
        [ -r "$agent_f" ] && { printf '%s\n' "TEMP $agent_f"; break; }
      done
    } | agent_read_files
    return
  done
}

agent_therm() {
  echo "@THERM"
  {
    for agent_d in /sys/class/thermal/thermal_zone*; do
      [ -r "$agent_d/temp" ] && printf '%s\n' "$agent_d"
    done
  } | awk '{ z = $0; n = split(z, p, "/"); t = p[n]
    f = z "/type"; if ((getline l < f) > 0 && l != "") t = l
    close(f)
    f = z "/temp"; v = "0"; if ((getline l < f) > 0) v = l
    close(f); print "T|" t "|" v }'
  {
    for agent_f in /sys/class/hwmon/hwmon*/fan*_input; do
      [ -r "$agent_f" ] && printf '%s\n' "F|$agent_f $agent_f"
    done
  } | agent_read_files
}

# One pipeline for every process: a fork per process would pass the tick deadline on a busy host.
# Command lines come through grep (one line per file, named by its path) and tr, since busybox awk
# cannot hold NUL bytes; stat and status are read with getline, which skips a vanished process
# where naming the file on awk's command line would abort the whole walk.
agent_proc() {
  echo "@PROC"
  agent_pids=$(ls -1 /proc 2>/dev/null </dev/null | grep '^[0-9][0-9]*$')
  {
    printf '%s\n' "$agent_pids"
    printf '%s\n' "$agent_pids" | sed 's,.*,/proc/&/cmdline,' | xargs $AGENT_GREP -H -m 1 '' 2>/dev/null
  } </dev/null | tr '\000\t' '  ' | awk '
    BEGIN { OFS = "\t" }
    /^[0-9]+$/ { if (!($0 in listed)) { listed[$0] = 1; order[++n] = $0 }; next }
    substr($0, 1, 6) == "/proc/" {
      i = index($0, ":"); p = substr($0, 7, i - 7); sub(/\/.*$/, "", p)
      if (!(p in cmd)) cmd[p] = substr($0, i + 1)
    }
    END {
      for (k = 1; k <= n; k++) {
        p = order[k]; f = "/proc/" p "/stat"; s = ""; m = 0
        while ((getline l < f) > 0) { s = m ? s " " l : l; m = 1 }
        close(f)
        o = index(s, "(")
        if (o == 0 || !match(s, /\)[^)]*$/) || RSTART < o) continue
        c = RSTART
        if (split(substr(s, c + 2), x, " ") < 22) continue
        name = substr(s, o + 1, c - o - 1); gsub(/\t/, " ", name)
        f = "/proc/" p "/status"; uid = ""
        while ((getline l < f) > 0) if (substr(l, 1, 4) == "Uid:") { split(substr(l, 5), u, " "); uid = u[1]; break }
        close(f)
        if (uid == "") uid = "0"
        print p, x[2], uid, x[1], x[18], x[22], x[21], x[12], x[13], x[20], name, cmd[p]
      }
    }'
}

# A process name printed by ss holding a line break would start a line of its own: any line that
# starts neither with a protocol nor with a heading is joined onto the one before.
agent_ports() {
  echo "@PORTS"
  if command -v ss >/dev/null 2>&1 </dev/null; then
    ss -H -tulnp 2>/dev/null </dev/null
  elif command -v netstat >/dev/null 2>&1 </dev/null; then
    netstat -tulnp 2>/dev/null </dev/null || netstat -tuln 2>/dev/null </dev/null
  fi | awk 'function out() { if (have) print prev }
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
  echo "@CPU"
  awk '/^cpu/' 2>/dev/null </proc/stat
  echo "@LOAD"
  cat 2>/dev/null </proc/loadavg
  echo "@MEM"
  awk '$1 ~ /^(MemTotal|MemFree|MemAvailable|Buffers|Cached|SReclaimable|Active|Inactive|Slab|SwapTotal|SwapFree):$/' \
    2>/dev/null </proc/meminfo
  echo "@VM"
  awk '$1 == "pswpin" || $1 == "pswpout"' 2>/dev/null </proc/vmstat
  echo "@DISK"
  cat 2>/dev/null </proc/diskstats
  echo "@NET"
  agent_guard 2>/dev/null </proc/net/dev
  echo "@IP"
  { ip -o addr show 2>/dev/null </dev/null || ifconfig 2>/dev/null </dev/null; } | agent_guard
  if [ "$HAS_NVIDIA" = 1 ]; then
    echo "@GPU"
    nvidia-smi --query-gpu=name,utilization.gpu,utilization.memory,memory.used,memory.total,temperature.gpu,power.draw \
      --format=csv,noheader,nounits 2>/dev/null </dev/null | agent_guard
  else
    agent_drm_gpu
  fi
  [ "$agent_slow" = 1 ] && agent_vols
  agent_therm
  [ "$agent_procs" = 1 ] && agent_proc
  [ "$agent_ports" = 1 ] && agent_ports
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
  agent_v=$(date +%s 2>/dev/null </dev/null)
  case $agent_v in ''|*[!0-9]*) echo "===ZELKON:TICK:0===" ;; *) printf '%s\n' "===ZELKON:TICK:${agent_v}000===" ;; esac
  if [ "$OS" = Linux ]; then agent_tick_linux; else agent_tick_darwin; fi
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
