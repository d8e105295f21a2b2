#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvantis::test
{

// Fields of /proc/PID/stat the tests look at. The parent (field 4) is read after the command name, which
// may hold spaces and parentheses.
struct ProcessStat {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string command;
};

// The stat of one process; nothing when it is gone.
std::optional<ProcessStat> processStat(pid_t pid);
// Every process on the machine, in the order /proc lists them.
std::vector<ProcessStat> allProcesses();
// This process's children named `command`, zombies included: an unreaped child is a leak too.
std::vector<ProcessStat> childrenNamed(const std::string& command);
// The children of `root`, their children and so on, without `root` itself.
std::vector<pid_t> descendantsOf(pid_t root);

}
