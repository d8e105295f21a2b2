// The INIT block: the host's facts, its description and its user names.
#include "core/Remote/SSHStreamParser.hpp"

#include "core/Remote/AgentText.hpp"

#include <algorithm>
#include <chrono>

namespace orvantis
{
namespace
{

using namespace agent_text;

// Returns an owned copy, so the key and value map in parseInitFacts holds no views into the
// block's lines.
std::string trimmedValue(std::string_view value)
{
    return std::string(trimmed(value));
}

// Uptimes beyond any real machine's (or not numbers) say nothing about the boot time.
constexpr double longestUptimeSeconds = 1e10;

}

// Collects the lines first and interprets them afterwards, so the order of the keys does not
// matter. Everything after "@PASSWD" is read as uid:name; everything before it as KEY=VALUE, where
// a repeated key keeps its last value.
SSHStreamParser::InitFacts SSHStreamParser::parseInitFacts(std::span<const std::string> lines)
{
    // Starting again from root alone drops the names of an earlier INIT block. A listed uid 0
    // still replaces "root".
    uidToUser_ = { { 0, "root" } };
    std::map<std::string, std::string, std::less<>> values;
    bool inUserList = false;
    for (const std::string& line : lines) {
        if (line == "@PASSWD") {
            inUserList = true;
            continue;
        }
        if (inUserList) {
            const auto pieces = splitAt(line, ':', 1);
            if (pieces.size() != 2) {
                continue;
            }
            if (const auto uid = parseInteger<std::uint32_t>(pieces[0])) {
                uidToUser_[*uid] = std::string(pieces[1]);
            }
            continue;
        }
        // The split is at the first '=', so a value may hold more of them: "PRETTY_OS=a=b" gives
        // "a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        values[trimmedValue(std::string_view(line).substr(0, equals))]
            = trimmedValue(std::string_view(line).substr(equals + 1));
    }
    // The pointer leads into `values`, which must not change while the facts below are filled in.
    const auto value = [&values](std::string_view key) -> const std::string* {
        const auto found = values.find(key);
        return found == values.end() ? nullptr : &found->second;
    };
    // Used where an empty value should count as a missing key. OS, KERNEL and ARCH go through
    // `value`, so an empty one replaces the default.
    const auto nonEmpty = [&value](std::string_view key) -> const std::string* {
        const std::string* text = value(key);
        return text == nullptr || text->empty() ? nullptr : text;
    };

    InitFacts facts;
    if (const auto* os = value("OS")) {
        facts.os = *os;
    }
    if (const auto* host = nonEmpty("HOSTNAME")) {
        facts.hostName = *host;
    }
    if (const auto* kernel = value("KERNEL")) {
        facts.kernel = *kernel;
    }
    if (const auto* architecture = value("ARCH")) {
        facts.architecture = *architecture;
    }
    const auto* pretty = value("PRETTY_OS");
    // The fallback joins os and kernel and must therefore come after both: with none of the three
    // keys it is "Linux unknown".
    facts.prettyName = pretty != nullptr ? *pretty : facts.os + " " + facts.kernel;
    if (const auto* brand = nonEmpty("CPU_BRAND")) {
        facts.cpuBrand = *brand;
    }
    // No host has more processors than this; a larger count would only make per-core lists huge.
    static constexpr std::int64_t mostCores = 16384;
    // Text that is no number counts as 0 and is raised to 1, so later code can divide by the count
    // and size lists with it.
    const auto coreCount = [](const std::string& text) {
        return std::clamp<std::int64_t>(integerOrZero<std::int64_t>(text), 1, mostCores);
    };
    const auto* logical = value("LOGICAL_CORES");
    facts.logicalCores = logical != nullptr ? coreCount(*logical) : 1;
    const auto* physical = value("PHYSICAL_CORES");
    facts.physicalCores = physical != nullptr ? coreCount(*physical) : facts.logicalCores;
    if (const auto* memory = value("MEM_TOTAL_KB")) {
        // Zero or unreadable text keeps the 1 GiB default; 2048 becomes 2097152 bytes.
        const std::uint64_t kib = integerOrZero<std::uint64_t>(*memory);
        if (kib > 0) {
            facts.memoryBytes = saturatingMultiply(kib, 1024);
        }
    }
    if (const auto* uptime = value("UPTIME_SEC")) {
        facts.uptimeSeconds = parseDouble(*uptime);
    }
    if (const auto* pageSize = value("PAGE_SIZE")) {
        const std::uint64_t size = integerOrZero<std::uint64_t>(*pageSize);
        // Smaller or unreadable sizes leave 4096 in place, while 16384 is taken over.
        if (size > 4096) {
            facts.pageSize = size;
        }
    }
    if (const auto* gpu = value("GPU_NAME"); gpu != nullptr && !trimmed(*gpu).empty()) {
        facts.gpuName = *gpu;
    }

    // These outlast the block: parseLinuxProcesses caps CPU use by the core count and multiplies
    // resident pages by the page size.
    remoteOS_ = facts.os;
    logicalCores_ = facts.logicalCores;
    pageSizeBytes_ = facts.pageSize;
    return facts;
}

std::pair<HardwareInfo, SystemProfile> SSHStreamParser::parseInitBlock(
    std::span<const std::string> lines, Instant now)
{
    const InitFacts facts = parseInitFacts(lines);
    Instant bootTime = now;
    // Not-a-number fails both comparisons, so it leaves the boot time at `now`, as a missing
    // uptime does. An uptime of 3600 puts it one hour earlier.
    if (facts.uptimeSeconds && *facts.uptimeSeconds >= 0 && *facts.uptimeSeconds < longestUptimeSeconds) {
        bootTime -= std::chrono::duration_cast<Instant::duration>(
            std::chrono::duration<double>(*facts.uptimeSeconds));
    }
    std::vector<CoreTopologyEntry> topologies;
    topologies.reserve(static_cast<std::size_t>(facts.logicalCores));
    // The facts hold nothing that tells cores apart, so each gets the same tier, with ids from 0
    // to logicalCores - 1.
    for (std::int64_t core = 0; core < facts.logicalCores; ++core) {
        topologies.push_back({ core, CoreTier::standard, "Standard", std::nullopt, std::nullopt });
    }
    HardwareInfo hardware(facts.cpuBrand, facts.logicalCores, facts.physicalCores, facts.memoryBytes,
        { PerfLevelInfo { 0, "Standard", facts.logicalCores, 0 } }, std::move(topologies), 0, 0, 0,
        facts.architecture, bootTime);
    std::optional<GPUInfo> gpu;
    if (facts.gpuName) {
        gpu = GPUInfo(*facts.gpuName, std::nullopt, false, 0, false);
    }
    SystemProfile profile(facts.hostName, "SSH \u00B7 " + facts.os, facts.prettyName, facts.architecture,
        facts.prettyName, "SSH", facts.kernel, facts.pageSize, std::move(gpu), std::nullopt, std::nullopt);
    return { std::move(hardware), std::move(profile) };
}

}
