/*
 * Gathers a one-time description of the machine from proc and sysfs files below a root folder.
 * readHardwareFacts drives everything: it reads each file, hands the text to the small parsers for
 * CPU lists, cache sizes, brand and table values, and stores what they return. The online CPU list
 * decides which per-CPU folders are visited. Most facts are optional, so a missing or malformed
 * file leaves its own fact absent and the rest are still collected.
 */
#include "core/Platform/linux/LinuxHardwareReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/LinuxKernelIdentity.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <unistd.h>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;
using linux_text::readFile;
using linux_text::readSigned;
using linux_text::readUnsigned;
using linux_text::underRoot;

// An unreadable file and a malformed list both come back as absent.
std::optional<std::vector<int>> readCpuList(const fs::path& path)
{
    const auto text = readFile(path);
    return text ? parseCpuList(*text) : std::nullopt;
}

// The value of a "Key:   123 kB" line of a /proc table.
std::optional<std::uint64_t> tableValue(std::string_view table, std::string_view key)
{
    for (std::string_view line : linux_text::splitLines(table)) {
        // This is a plain prefix test, so callers end the key with its separator, as in
        // "MemTotal:" or "btime ", to keep longer names from matching.
        if (line.starts_with(key)) {
            const auto fields = linux_text::splitWhitespace(line.substr(key.size()));
            if (!fields.empty()) {
                return linux_text::parseUnsigned(fields.front());
            }
        }
    }
    return std::nullopt;
}

// The caches of one CPU: level-1 data and instruction, and the level-2 (unified) cache.
CacheSizes readCaches(const fs::path& cpuFolder)
{
    CacheSizes sizes;
    std::error_code error;
    std::vector<fs::path> entries;
    // With the error code overload, a missing cache folder yields no entries instead of throwing,
    // and the sizes stay absent.
    for (const auto& entry : fs::directory_iterator(cpuFolder / "cache", error)) {
        if (entry.path().filename().string().starts_with("index")) {
            entries.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting makes the first match below the same on each run.
    std::sort(entries.begin(), entries.end());
    for (const auto& index : entries) {
        const auto level = readSigned(index / "level");
        const auto type = readFile(index / "type");
        const auto sizeText = readFile(index / "size");
        const auto size = sizeText ? parseCacheSize(*sizeText) : std::nullopt;
        // An entry counts only when level, type and size are all readable.
        if (!level || !type || !size) {
            continue;
        }
        const std::string_view kind = plain_text::trimmed(*type);
        // The first entry of each kind wins, as a slot already filled is not overwritten.
        if (*level == 1 && kind == "Instruction" && !sizes.l1Instruction) {
            sizes.l1Instruction = size;
        } else if (*level == 1 && kind == "Data" && !sizes.l1Data) {
            sizes.l1Data = size;
        } else if (*level == 2 && !sizes.l2) {
            // Level 2 is taken whatever its type; other levels, and a level-1 cache of another
            // type, are ignored.
            sizes.l2 = size;
        }
    }
    return sizes;
}

std::optional<std::uint64_t> positiveSysconf(int name)
{
    // sysconf returns -1 for an unsupported name and may return 0 for an unknown cache size; both
    // become absent.
    const long value = sysconf(name);
    return value > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(value)) : std::nullopt;
}

}

std::optional<std::vector<int>> parseCpuList(std::string_view text)
{
    text = plain_text::trimmed(text);
    if (text.empty()) {
        return std::nullopt;
    }
    std::vector<int> cpus;
    // Each pass cuts off the part before the next comma. For "0-3,6" the first pass adds 0 to 3
    // and the second adds 6, giving 0, 1, 2, 3, 6.
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view range = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto dash = range.find('-');
        const std::string_view firstText = range.substr(0, dash);
        // A single number is treated as a range that starts and ends at itself.
        const std::string_view lastText = dash == std::string_view::npos ? firstText : range.substr(dash + 1);
        const auto first = linux_text::parseUnsigned(firstText);
        const auto last = linux_text::parseUnsigned(lastText);
        // A CPU number beyond any real machine means a corrupt list, not a huge allocation.
        constexpr std::uint64_t largestCpu = 65535;
        // One bad or reversed range, such as "3-1", rejects the whole list rather than returning
        // part of it.
        if (!first || !last || *first > *last || *last > largestCpu) {
            return std::nullopt;
        }
        for (auto cpu = *first; cpu <= *last; ++cpu) {
            cpus.push_back(static_cast<int>(cpu));
        }
    }
    // Ranges may overlap or come out of order; "2-3,0-2" ends as 0, 1, 2, 3.
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    return cpus;
}

std::optional<std::uint64_t> parseCacheSize(std::string_view text)
{
    text = plain_text::trimmed(text);
    std::uint64_t value = 0;
    // The parse stops at the first non-digit and leaves end there, so the suffix is whatever
    // follows. "48K" gives 48 and "K", hence 49152 bytes.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    const std::string_view suffix
        = plain_text::trimmed(text.substr(static_cast<std::size_t>(end - text.data())));
    // A bare number is already in bytes.
    if (suffix.empty()) {
        return value;
    }
    if (suffix == "K") {
        return value * 1024;
    }
    if (suffix == "M") {
        return value * 1024 * 1024;
    }
    if (suffix == "G") {
        return value * 1024 * 1024 * 1024;
    }
    // The suffix must match exactly, so "48KB" and "48k" are refused.
    return std::nullopt;
}

std::optional<std::string> cpuinfoBrand(std::string_view cpuinfo)
{
    for (std::string_view line : linux_text::splitLines(cpuinfo)) {
        for (std::string_view name : { "model name", "Hardware", "Processor" }) {
            if (!line.starts_with(name)) {
                continue;
            }
            std::string_view rest = line.substr(name.size());
            // When only blanks remain the search returns npos; taking the minimum with the size
            // keeps the removal within the view.
            rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
            // The name must be the whole key: "Hardware rev : 1" leaves "rev : 1" here and is
            // passed over.
            if (!rest.starts_with(':')) {
                continue;
            }
            rest.remove_prefix(1);
            // The first matching line settles the result even when its value is empty.
            return std::string(plain_text::trimmed(rest.substr(0, rest.find(':'))));
        }
    }
    return std::nullopt;
}

HardwareFacts readHardwareFacts(const fs::path& root)
{
    HardwareFacts facts;
    if (const auto cpuinfo = readFile(underRoot(root, "/proc/cpuinfo"))) {
        facts.cpuinfoBrand = cpuinfoBrand(*cpuinfo);
        for (std::string_view line : linux_text::splitLines(*cpuinfo)) {
            // The key is 9 characters long and must be followed by a colon, so "processor : 0"
            // counts while a longer key with the same start does not.
            if (line.starts_with("processor") && plain_text::trimmed(line.substr(9)).starts_with(':')) {
                ++facts.cpuinfoProcessorCount;
            }
        }
    }
    const fs::path cpuRoot = underRoot(root, "/sys/devices/system/cpu");
    facts.onlineCpus = readCpuList(cpuRoot / "online");
    // Without a readable online list no CPU nodes are recorded, and CPUs missing from the list get
    // none.
    for (int cpu : facts.onlineCpus.value_or(std::vector<int> {})) {
        const fs::path folder = cpuRoot / ("cpu" + std::to_string(cpu));
        CpuNodeFacts node;
        node.cpu = cpu;
        node.packageId = readSigned(folder / "topology/physical_package_id");
        node.coreId = readSigned(folder / "topology/core_id");
        node.clusterId = readSigned(folder / "topology/cluster_id");
        node.capacity = readUnsigned(folder / "cpu_capacity");
        node.maxFrequencyKHz = readUnsigned(folder / "cpufreq/cpuinfo_max_freq");
        node.l2CacheBytes = readCaches(folder).l2;
        facts.cpus.push_back(node);
    }
    facts.hybridCoreCpus = readCpuList(underRoot(root, "/sys/devices/cpu_core/cpus"));
    facts.hybridAtomCpus = readCpuList(underRoot(root, "/sys/devices/cpu_atom/cpus"));
    // Read from cpu0 directly, whether or not the online list was readable or names it.
    facts.firstCpuCaches = readCaches(cpuRoot / "cpu0");
    if (const auto meminfo = readFile(underRoot(root, "/proc/meminfo"))) {
        if (const auto kib = tableValue(*meminfo, "MemTotal:")) {
            // The table gives KiB: 16384 there becomes 16777216 bytes.
            facts.memTotalBytes = *kib * 1024;
        }
    }
    if (const auto stat = readFile(underRoot(root, "/proc/stat"))) {
        if (const auto btime = tableValue(*stat, "btime ")) {
            facts.bootTimeSeconds = static_cast<std::int64_t>(*btime);
        }
    }
    facts.machine = readKernelIdentity(root).machine;
    if (root == "/") {
        facts.sysconfCaches = { positiveSysconf(_SC_LEVEL1_ICACHE_SIZE),
            positiveSysconf(_SC_LEVEL1_DCACHE_SIZE), positiveSysconf(_SC_LEVEL2_CACHE_SIZE) };
        const auto pages = positiveSysconf(_SC_PHYS_PAGES);
        const auto pageSize = positiveSysconf(_SC_PAGESIZE);
        // The product needs both values; if either is absent the physical memory size stays
        // absent.
        if (pages && pageSize) {
            facts.physicalMemoryBytes = *pages * *pageSize;
        }
    }
    return facts;
}

}
