/*
 * Turns the agent's reply blocks into telemetry values. A block is first cut into named sections,
 * then remoteOS_ selects either the Darwin path or the Linux path, which hands each section to its
 * own parser and collects the results in one bundle. Sections holds views into the block's lines,
 * so those must outlive it. The parser keeps state between blocks, such as the last process list
 * by pid, so one instance should see the blocks of a session in order.
 */
#include "core/Remote/SSHStreamParser.hpp"

#include "core/Remote/AgentText.hpp"
#include "core/Remote/LinuxSourceRules.hpp"

#include <algorithm>
#include <chrono>
#include <set>

namespace orvantis
{
namespace
{

using namespace agent_text;

// The process list with its thread total and count of windowed applications.
void attachProcesses(TelemetryTickBundle& bundle, std::vector<ProcessEntry> processes)
{
    // The totals are taken before the list is moved into the bundle, after which it can no longer
    // be counted.
    std::int64_t threads = 0;
    for (const ProcessEntry& process : processes) {
        threads += process.threadCount;
    }
    bundle.totalThreads = threads;
    bundle.guiAppCount = std::ranges::count_if(processes, [](const ProcessEntry& p) { return p.isGUIApp; });
    bundle.processes = std::move(processes);
}

// The first line of a section, or an empty text when there is none.
std::string_view firstLine(SSHStreamParser::Lines lines)
{
    return lines.empty() ? std::string_view {} : lines.front();
}

}

SSHStreamParser::SampleTime SSHStreamParser::SampleTime::current()
{
    // The wall clock gives the time to show, and the steady clock one that system time changes do
    // not move.
    return { std::chrono::system_clock::now(), std::chrono::steady_clock::now() };
}

SSHStreamParser::Sections::Sections(std::span<const std::string> blockLines)
{
    // Null until the first header, so lines ahead of it belong to no section and are dropped.
    std::vector<std::string_view>* current = nullptr;
    for (const std::string& line : blockLines) {
        const std::string_view text(line);
        if (text.starts_with("===")) {
            continue;
        }
        if (text.starts_with("@")) {
            const std::string_view name = trimmed(text);
            const auto found
                = std::ranges::find_if(sections_, [name](const auto& entry) { return entry.first == name; });
            if (found != sections_.end()) {
                current = &found->second;
            } else {
                current = &sections_.emplace_back(name, std::vector<std::string_view> {}).second;
            }
            continue;
        }
        if (current != nullptr) {
            current->push_back(text);
        }
    }
}

// Null tells an absent section from one that is present but empty, a difference linesOf() hides.
// The pointer is good only while this object lives.
const std::vector<std::string_view>* SSHStreamParser::Sections::find(std::string_view name) const
{
    const auto found
        = std::ranges::find_if(sections_, [name](const auto& entry) { return entry.first == name; });
    return found == sections_.end() ? nullptr : &found->second;
}

SSHStreamParser::Lines SSHStreamParser::Sections::linesOf(std::string_view name) const
{
    const auto* lines = find(name);
    return lines == nullptr ? Lines {} : Lines(*lines);
}

// The superuser's name is known without any data from the host.
SSHStreamParser::SSHStreamParser()
    : uidToUser_ { { 0, "root" } }
{
}

TelemetryTickBundle SSHStreamParser::parseTickBlock(
    std::span<const std::string> lines, std::optional<std::int64_t> latencyMs, Instant now)
{
    // Pairs the given wall time with a steady reading taken here; a caller that needs to fix both
    // uses the other overload.
    return parseTickBlock(lines, latencyMs, SampleTime { now, std::chrono::steady_clock::now() });
}

TelemetryTickBundle SSHStreamParser::parseTickBlock(
    std::span<const std::string> lines, std::optional<std::int64_t> latencyMs, SampleTime time)
{
    const Sections sections(lines);
    if (remoteOS_ == "Darwin") {
        return parseDarwinTick(sections, latencyMs, time.now);
    }
    TelemetryTickBundle bundle;
    bundle.cpu = parseLinuxCPU(sections.linesOf("@CPU"), sections.linesOf("@LOAD"), time.now);
    bundle.memory = parseLinuxMemory(sections.linesOf("@MEM"), sections.linesOf("@VM"), time.now);
    bundle.disk = parseLinuxDisk(sections.linesOf("@DISK"), time);
    // Through find(), a section the reply lacks leaves the bundle's field at its default, while a
    // present one is parsed even when empty.
    if (const auto* volumes = sections.find("@VOLS")) {
        bundle.volumes = parseDfVolumes(*volumes);
    }
    bundle.network = parseLinuxNetwork(sections.linesOf("@NET"), sections.linesOf("@IP"), time);

    GPUReading gpu = parseNvidiaGPU(sections.linesOf("@GPU"), time.now);
    // The second source replaces the whole reading, temperature included, and only when the first
    // found no GPU.
    if (!gpu.gpu) {
        gpu = parseDrmGPU(sections.linesOf("@GPU_DRM"), time.now);
    }
    bundle.gpu = gpu.gpu;
    std::optional<std::string> gpuName;
    if (gpu.gpu) {
        gpuName = gpu.gpu->modelName;
    }
    bundle.thermal
        = parseLinuxThermal(sections.linesOf("@THERM"), gpu.temperature, gpuName, std::nullopt, time.now);

    if (const auto* processLines = sections.find("@PROC")) {
        auto processes = parseLinuxProcesses(*processLines, time);
        // Rebuilt only when the block has a process list, and before the ports are parsed. Ended
        // processes drop out, and a tick without @PROC keeps the previous names.
        lastProcessByPID_.clear();
        for (const ProcessEntry& process : processes) {
            lastProcessByPID_.insert_or_assign(
                process.pid, PortOwner { process.name, process.executablePath });
        }
        attachProcesses(bundle, std::move(processes));
    }
    if (const auto* portLines = sections.find("@PORTS")) {
        bundle.ports = parseLinuxPorts(*portLines);
    }
    bundle.latencyMs = latencyMs;
    return bundle;
}

// There is no CPU time in this path, so usage is estimated from the one-minute load average.
TelemetryTickBundle SSHStreamParser::parseDarwinTick(
    const Sections& sections, std::optional<std::int64_t> latencyMs, Instant now)
{
    std::string loadLine(firstLine(sections.linesOf("@DARWIN_LOAD")));
    // The load line can arrive in braces, as in "{ 1.20 1.00 0.90 }", and a brace left in would
    // count as a piece.
    std::erase_if(loadLine, [](char c) { return c == '{' || c == '}'; });
    const auto loads = splitWhitespace(loadLine);
    CPUSnapshot cpu;
    cpu.timestamp = now;
    if (loads.size() >= 3) {
        cpu.loadAverageOne = doubleOrZero(loads[0]);
        cpu.loadAverageFive = doubleOrZero(loads[1]);
        cpu.loadAverageFifteen = doubleOrZero(loads[2]);
    }
    // At least one core, because both the load and the per-process share are divided by it.
    const std::int64_t cores = std::max<std::int64_t>(1, logicalCores_);
    // A load of 2.0 on 8 cores gives 25 percent, split by fixed shares into 17.5 user and 7.5
    // system, with 75 idle. Every core gets the same figures.
    const double load = clampPercent(cpu.loadAverageOne / static_cast<double>(cores) * 100);
    cpu.totalPercent = load;
    cpu.userPercent = 0.7 * load;
    cpu.systemPercent = 0.3 * load;
    cpu.idlePercent = 100 - load;
    for (std::int64_t core = 0; core < cores; ++core) {
        cpu.cores.push_back({ static_cast<int>(core), cpu.userPercent, cpu.systemPercent, cpu.idlePercent });
    }

    TelemetryTickBundle bundle;
    bundle.cpu = std::move(cpu);
    if (const auto* processLines = sections.find("@DARWIN_PROC")) {
        std::vector<ProcessEntry> processes;
        for (std::string_view line : *processLines) {
            // Eight splits make nine pieces at most, so the command in the last one keeps its
            // spaces.
            const auto pieces = splitWhitespace(line, 8);
            if (pieces.size() < 9) {
                continue;
            }
            const auto pid = parseInteger<std::int32_t>(pieces[0]);
            if (!pid || *pid < 1) {
                continue;
            }
            ProcessEntry process;
            process.pid = *pid;
            process.ppid = parseInteger<std::int32_t>(pieces[1]).value_or(1);
            process.uid = integerOrZero<std::uint32_t>(pieces[2]);
            process.userName = std::string(pieces[3]);
            // The column is in KiB; the product stops at the largest value instead of wrapping
            // round.
            process.memoryBytes = saturatingMultiply(integerOrZero<std::uint64_t>(pieces[5]), 1024);
            process.virtualMemoryBytes = saturatingMultiply(integerOrZero<std::uint64_t>(pieces[6]), 1024);
            const double cpuPercent = doubleOrZero(pieces[7]);
            const std::string_view command = pieces[8];
            const std::string_view name = lastPathComponent(command);
            process.name = std::string(name.empty() ? command : name);
            process.executablePath = std::string(command);
            process.isGUIApp = containsText(command, ".app/");
            process.status = ProcessStatus::running;
            process.cpuPercentRaw = cpuPercent;
            // The raw figure counts one full core as 100, so 240 on 8 cores becomes 30 of the
            // whole machine.
            process.cpuPercentNormalized = std::min(cpuPercent / static_cast<double>(cores), 100.0);
            // The list carries no thread count, so the thread total equals the number of
            // processes.
            process.threadCount = 1;
            processes.push_back(std::move(process));
        }
        attachProcesses(bundle, std::move(processes));
    }
    if (const auto* volumeLines = sections.find("@VOLS")) {
        bundle.volumes = parseDfVolumes(*volumeLines);
    }
    bundle.latencyMs = latencyMs;
    return bundle;
}

std::vector<VolumeInfo> SSHStreamParser::parseDfVolumes(Lines lines)
{
    std::vector<VolumeInfo> volumes;
    // The first line is the column header, so a single line holds no volume.
    if (lines.size() < 2) {
        return volumes;
    }
    std::set<std::string, std::less<>> seenPaths;
    for (std::string_view line : lines.subspan(1)) {
        const auto pieces = splitWhitespace(line);
        std::string mountPath;
        std::optional<std::int64_t> size;
        std::optional<std::uint64_t> available;
        // Seven or more pieces mean a type column in second place. In "/dev/sda1 ext4 1000 400 600
        // 40% /mnt/My Disk" the size is piece 2, the free space piece 4, and pieces 6 and 7 are
        // joined to "/mnt/My Disk". A run of several spaces in a path comes back as one.
        const bool typed = pieces.size() >= 7;
        if (typed) {
            for (std::size_t index = 6; index < pieces.size(); ++index) {
                mountPath += index > 6 ? " " : "";
                mountPath += pieces[index];
            }
            if (!linux_rules::isListedVolume(lowercasedAscii(pieces[1]), mountPath)) {
                continue;
            }
            size = parseInteger<std::int64_t>(pieces[2]);
            available = parseInteger<std::uint64_t>(pieces[4]);
        } else if (pieces.size() == 6) {
            // Without the type column each number sits one place earlier, and the volume filter is
            // skipped for lack of a type.
            mountPath = std::string(pieces[5]);
            size = parseInteger<std::int64_t>(pieces[1]);
            available = parseInteger<std::uint64_t>(pieces[3]);
        } else {
            continue;
        }
        // A negative size, or one whose byte count passes 64 bits, is no volume anyone has.
        constexpr std::uint64_t largestKiB = std::numeric_limits<std::uint64_t>::max() / 1024;
        if (!size || *size <= 0 || !available || static_cast<std::uint64_t>(*size) > largestKiB
            || *available > largestKiB) {
            continue;
        }
        // The first valid row for a path wins. Rejected rows never get here, so they do not block
        // a later good one.
        if (!seenPaths.insert(mountPath).second) {
            continue;
        }
        VolumeInfo volume;
        if (mountPath == "/") {
            volume.name = "Root (/)";
        } else {
            const std::string_view component = lastPathComponent(mountPath);
            volume.name = std::string(component.empty() && typed ? std::string_view(mountPath) : component);
        }
        // Must copy the path before the next line moves it away.
        volume.id = mountPath;
        volume.mountPath = std::move(mountPath);
        // Cannot overflow, since both values were held to largestKiB above.
        volume.totalBytes = static_cast<std::uint64_t>(*size) * 1024;
        volume.availableBytes = *available * 1024;
        volume.purgeableCapacityBytes = 0;
        volume.isInternal = true;
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::optional<std::pair<std::string, std::uint16_t>> SSHStreamParser::splitHostPort(std::string_view address)
{
    // The last colon is the separator, as an IPv6 host has colons of its own: "[::1]:8080" gives
    // "::1" and 8080.
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    // A port that is no number, such as "*", or is 0 gives no result.
    const auto port = parseInteger<std::uint16_t>(address.substr(colon + 1));
    if (!port || *port == 0) {
        return std::nullopt;
    }
    std::string_view host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // An empty host means every address, so ":22" becomes "*" and 22.
    return std::pair { host.empty() ? std::string("*") : std::string(host), *port };
}

}
