#include "core/Platform/linux/ThreadPriorityScript.hpp"

#include <fmt/format.h>

namespace orvantis
{

std::string threadPriorityScript(std::string_view reniceCommand)
{
    // No single quote: over ssh the text travels inside '...' to `sh -c`, whatever the login shell.
    // A thread's nice is field 19 of its stat, the 17th after the name, which may hold spaces.
    return fmt::format(R"(p=$1 n=$2
[ -d /proc/self/task ] || exec {0} -n "$n" -p "$p"
nice_of() {{
  {{ IFS= read -r s <"/proc/$p/task/$1/stat"; }} 2>/dev/null || return 1
  s=${{s##*) }}
  set -f
  set -- $s
  set +f
  [ "$#" -ge 17 ] || return 1
  shift 16
  nice=$1
}}
round=0
while [ "$round" -lt 50 ]; do
  round=$((round + 1))
  left=
  seen=0
  for t in /proc/$p/task/*; do
    t=${{t##*/}}
    nice_of "$t" || continue
    seen=1
    [ "$nice" = "$n" ] || left="$left $t"
  done
  if [ "$seen" = 0 ]; then
    echo "renice: $p: No such process" >&2
    exit 1
  fi
  [ -n "$left" ] || exit 0
  if err=$({0} -n "$n" -p $left 2>&1 >/dev/null); then
    continue
  fi
  for t in $left; do
    if nice_of "$t" && [ "$nice" != "$n" ]; then
      printf "%s\n" "$err" >&2
      exit 1
    fi
  done
done
echo "renice: $p: threads keep starting with another priority" >&2
exit 1
)",
        reniceCommand);
}

}
