/*
 * Lists processes from /proc with their parent and command name, and picks this process's children
 * or a whole subtree out of that list. Entries are read one after another while processes come and
 * go, so the list is not a snapshot of a single moment.
 */
#include "tests/support/ProcessListing.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <dirent.h>
#include <unistd.h>

namespace orvantis::test
{

std::optional<ProcessStat> processStat(pid_t pid)
{
    // A process can exit between listing and reading: its file then reads as empty.
    const std::string text = linux_text::readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) {
        return std::nullopt;
    }
    ProcessStat stat;
    stat.pid = pid;
    stat.command = text.substr(open + 1, close - open - 1);
    // In "7 (a b) S 1 7" the state is two characters after the last ')' and the parent four, so
    // `rest` is "1 7" and the parent 1. The length check above keeps this start within the text.
    const auto rest = text.substr(close + 4);
    stat.parent = std::stoi(rest.substr(0, rest.find(' ')));
    return stat;
}

std::vector<ProcessStat> allProcesses()
{
    std::vector<ProcessStat> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        // Process folders have names made of digits alone; entries such as "self" are passed over.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (auto stat = processStat(std::stoi(name))) {
            found.push_back(std::move(*stat));
        }
    }
    ::closedir(proc);
    return found;
}

std::vector<ProcessStat> childrenNamed(const std::string& command)
{
    std::vector<ProcessStat> children;
    for (const auto& process : allProcesses()) {
        // The kernel keeps at most 15 characters of a user process's name, so a longer `command`
        // finds nothing.
        if (process.parent == ::getpid() && process.command == command) {
            children.push_back(process);
        }
    }
    return children;
}

std::vector<pid_t> descendantsOf(pid_t root)
{
    const auto processes = allProcesses();
    std::vector<pid_t> found { root };
    // The vector is both result and work queue: children are appended while the index moves on, so
    // with 10 the parent of 11 and 11 of 12 it grows to 10, 11, 12. An index survives the
    // reallocation that would break an iterator.
    for (std::size_t next = 0; next < found.size(); ++next) {
        for (const auto& process : processes) {
            if (process.parent == found[next]) {
                found.push_back(process.pid);
            }
        }
    }
    found.erase(found.begin());
    return found;
}

}
