/*
 * Collects facts about the machine by running system tools and reading files under /proc and /etc,
 * then cutting the wanted values out of their text. A failed tool does not stop the reading: its
 * name goes into `problem` and its text counts as empty. An unreadable file also gives empty text,
 * but leaves no note in `problem`.
 */
#include "tests/support/MachineFacts.hpp"

#include "tests/support/ProgramOutput.hpp"

#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace orvantis::test {

namespace {

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\n");
    const auto last = text.find_last_not_of(" \t\n");
    // Blank text has no first character to keep, so it is answered before the positions are used
    // in arithmetic.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::uint64_t number(const std::string& text)
{
    std::uint64_t value = 0;
    // Parsing stops at the first character that is not a digit, so "16000 kB" gives 16000. Text
    // without leading digits, or a number too large, leaves the value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The value after `key` on the first line that starts with it, surrounding quotes taken off.
std::string fieldOf(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(key))
            continue;
        std::string value = trimmed(line.substr(key.size()));
        // Quotes come off as a pair; the size check keeps a lone quote from matching as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::string fileText(const char* path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}

MachineFacts readMachineFacts()
{
    MachineFacts facts;
    // Turns missing output into an empty string, so the parsing below needs no failure branches
    // and yields empty or zero facts.
    const auto tool = [&facts](const std::vector<std::string>& arguments) {
        const std::optional<std::string> output = programOutput(arguments);
        if (!output)
            facts.problem += arguments[0] + " failed; ";
        return trimmed(output.value_or(""));
    };
    facts.cpuModel = fieldOf(tool({"lscpu"}), "Model name:");
    facts.architecture = tool({"uname", "-m"});
    // Hardware threads of one core print the same pair, and the set folds them together: 0,0 0,0
    // 1,0 1,0 counts as two cores. Lines starting with '#' are headings.
    std::set<std::string> cores;
    std::istringstream parsed(tool({"lscpu", "--parse=CORE,SOCKET"}));
    for (std::string line; std::getline(parsed, line);)
        if (!line.starts_with('#'))
            cores.insert(line);
    facts.physicalCores = cores.size();
    facts.logicalCores = tool({"getconf", "_NPROCESSORS_ONLN"});
    // The file states this in units of 1024 bytes, so 16000 kB becomes 16384000 bytes.
    facts.memoryBytes = number(fieldOf(fileText("/proc/meminfo"), "MemTotal:")) * 1024;
    facts.pageSize = number(tool({"getconf", "PAGESIZE"}));
    facts.l1InstructionCache = number(tool({"getconf", "LEVEL1_ICACHE_SIZE"}));
    facts.l1DataCache = number(tool({"getconf", "LEVEL1_DCACHE_SIZE"}));
    facts.l2Cache = number(tool({"getconf", "LEVEL2_CACHE_SIZE"}));
    facts.kernel = tool({"uname", "-sr"});
    const std::string osRelease = fileText("/etc/os-release");
    facts.osPrettyName = fieldOf(osRelease, "PRETTY_NAME=");
    facts.osVersionID = fieldOf(osRelease, "VERSION_ID=");
    const std::string btime = fieldOf(fileText("/proc/stat"), "btime");
    std::from_chars(btime.data(), btime.data() + btime.size(), facts.bootTimeSeconds);
    std::istringstream df(tool({"df", "-B1", "--output=size,avail", "/"}));
    std::string header, size, available;
    // The first line holds two column headings, both read into `header` and dropped; the two
    // figures follow on the next line.
    df >> header >> header >> size >> available;
    facts.rootSize = number(size);
    facts.rootAvailable = number(available);
    facts.hostName = tool({"hostname"});
    return facts;
}

}
