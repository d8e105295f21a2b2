// The GPU, thermal, process and listening-port sections of a Linux host.
#include "core/Remote/SSHStreamParser.hpp"

#include "core/Collectors/LinuxGpuRules.hpp"
#include "core/Collectors/ThermalSensorsCollector.hpp"
#include "core/Remote/AgentText.hpp"
#include "core/Remote/LinuxSourceRules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <tuple>

namespace orvantis
{
namespace
{

using namespace agent_text;

// Characters as a reader counts them: UTF-8 continuation bytes do not start a new one.
std::size_t characterCount(std::string_view text)
{
    // Continuation bytes have the form 10xxxxxx, so a two-byte letter such as "é" counts once.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The kernel cuts a command name to 15 bytes; the file name of the executable is then the better name.
std::string processName(std::string_view command, std::string_view executable, std::int32_t pid)
{
    // Without a command name the executable's file name stands in, and without either the pid
    // does, as in "pid-42".
    if (command.empty()) {
        return executable.empty() ? fmt::format("pid-{}", pid) : std::string(lastPathComponent(executable));
    }
    if (characterCount(command) >= 15 && !executable.empty()) {
        const std::string_view file = lastPathComponent(executable);
        // The file name wins only if it continues the cut name: "systemd-resolve" with the file
        // "systemd-resolved" gives the latter. A command that differs from its executable's file
        // keeps its own name.
        if (file.starts_with(command)) {
            return std::string(file);
        }
    }
    return std::string(command);
}

// One entry of an `ss -p` owner list: ("name",pid=N,fd=M).
struct SsOwner {
    std::optional<std::int32_t> pid; // none when the number does not fit
    std::string_view name;
};

// Reads `",pid=N,fd=M)` back from the end of `text`, which must end there: the pid (none when N is no
// number that fits), and where the entry's quoted name ends (the index of its closing quote).
std::optional<std::pair<SsOwner, std::size_t>> ownerEntryEnd(std::string_view text)
{
    if (!text.ends_with(')')) {
        return std::nullopt;
    }
    // Searching from the right finds the numbers ss wrote itself, even if the name before them
    // contains ",pid=" or ",fd=".
    const std::size_t fd = text.rfind(",fd=");
    const std::size_t pid = fd == std::string_view::npos ? fd : text.rfind(",pid=", fd);
    if (pid == std::string_view::npos || pid == 0 || text[pid - 1] != '"') {
        return std::nullopt;
    }
    // In `("sshd",pid=812,fd=3)` ",pid=" is at 7 and ",fd=" at 15, so the pid is the 3 characters
    // from 12 and the closing quote is at 6. The name stays empty, because its start is for the
    // caller to find.
    return std::pair(SsOwner { parseInteger<std::int32_t>(text.substr(pid + 5, fd - pid - 5)), {} }, pid - 1);
}

// The first owner `ss -p` lists in users:(("name",pid=N,fd=M),...). Each holder of a shared socket
// has an entry, and a name is printed raw: it may hold quotes, commas and "pid=" (ss stops it at the
// first ")"), so the entries are read from the right: each ends with ss's own `",pid=N,fd=M)`.
std::optional<SsOwner> firstListedOwner(std::string_view line)
{
    constexpr std::string_view usersStart = "users:(";
    const std::size_t users = line.find(usersStart);
    if (users == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view list = line.substr(users + usersStart.size());
    list = list.substr(0, list.find_last_not_of(" \t") + 1);
    // One parenthesis closes the last entry and the other the whole list. A line cut off before
    // that is given no owner. Removing the outer one lets each entry end with its own.
    if (!list.ends_with("))")) {
        return std::nullopt;
    }
    list.remove_suffix(1);
    // `end` is where the unread part of the list stops; each round of the outer loop moves it left
    // by one entry. In `("a",pid=1,fd=3),("b",pid=2,fd=4)` the first round reads b and sets `end`
    // to 16, and the second reaches index 0 and returns a with pid 1.
    std::size_t end = list.size();
    for (;;) {
        auto entry = ownerEntryEnd(list.substr(0, end));
        if (!entry) {
            return std::nullopt;
        }
        auto& [owner, nameEnd] = *entry;
        // The name needs `("` before it, and a smaller index would wrap round in `nameEnd - 2`.
        if (nameEnd < 2) {
            return std::nullopt;
        }
        // The name starts after the nearest `("` that opens the list or follows a whole entry.
        for (std::size_t open = list.rfind("(\"", nameEnd - 2); open != std::string_view::npos;
             open = open == 0 ? std::string_view::npos : list.rfind("(\"", open - 1)) {
            if (open == 0) {
                owner.name = list.substr(2, nameEnd - 2);
                return owner;
            }
            // A `("` inside a name is passed over unless a comma and a complete entry stand before
            // it.
            if (list[open - 1] == ',' && ownerEntryEnd(list.substr(0, open - 1))) {
                end = open - 1;
                break;
            }
        }
        // No start was found, so `end` has not moved. Going on would read the same entry again
        // without end.
        if (end >= nameEnd) {
            return std::nullopt;
        }
    }
}

}

// Copies the lines into strings for gpuFromNvidiaSmi and hands back the snapshot and the
// temperature side by side. Both are empty when that function yields no reading.
SSHStreamParser::GPUReading SSHStreamParser::parseNvidiaGPU(Lines gpuLines, Instant now)
{
    auto reading = gpuFromNvidiaSmi(std::vector<std::string>(gpuLines.begin(), gpuLines.end()), now);
    if (!reading) {
        return {};
    }
    // Not-a-number is no temperature; it would only spoil every comparison made with it.
    if (reading->temperatureCelsius && std::isnan(*reading->temperatureCelsius)) {
        reading->temperatureCelsius.reset();
    }
    return { std::move(reading->snapshot), reading->temperatureCelsius };
}

// Gathers KEY|VALUE lines into one card, which gpuFromDrmCard then turns into the reading. Unknown
// keys are ignored and a repeated key takes its last value, except that an empty NAME or an
// unbelievable TEMP leaves the earlier one standing.
SSHStreamParser::GPUReading SSHStreamParser::parseDrmGPU(Lines drmLines, Instant now)
{
    if (drmLines.empty()) {
        return {};
    }
    DrmGpuCard card;
    for (std::string_view line : drmLines) {
        const auto pieces = splitAt(line, '|', 1);
        if (pieces.size() != 2) {
            continue;
        }
        const std::string_view key = pieces[0];
        const std::string_view value = trimmed(pieces[1]);
        if (key == "NAME") {
            if (!value.empty()) {
                card.vendorName = std::string(value);
            }
        } else if (key == "BUSY") {
            card.busyPercent = doubleOrZero(value);
        } else if (key == "VRAM_USED") {
            card.vramUsedBytes = integerOrZero<std::uint64_t>(value);
        } else if (key == "VRAM_TOTAL") {
            card.vramTotalBytes = integerOrZero<std::uint64_t>(value);
        } else if (key == "GTT_USED") {
            card.gttUsedBytes = integerOrZero<std::uint64_t>(value);
        } else if (key == "GTT_TOTAL") {
            card.gttTotalBytes = integerOrZero<std::uint64_t>(value);
        } else if (key == "TEMP") {
            // A later reading replaces an earlier one only when it is believable itself.
            const auto reading = parseDouble(value);
            if (reading && linux_rules::believableCelsius(*reading)) {
                card.temperatureRaw = reading;
            }
        }
    }
    auto reading = gpuFromDrmCard(card, now);
    return { std::move(reading.snapshot), reading.temperatureCelsius };
}

// Reads lines of the form kind|label|value, "T" for a temperature and "F" for a fan, then derives
// the CPU and GPU figures from what was collected. A GPU temperature passed in takes precedence
// over the section's own GPU sensors.
std::optional<ThermalSnapshot> SSHStreamParser::parseLinuxThermal(Lines thermLines,
    std::optional<double> gpuTemp, std::optional<std::string> gpuName, std::optional<double> cpuFallback,
    Instant now)
{
    ThermalSnapshot thermal;
    thermal.timestamp = now;
    std::vector<double> cpuValues;
    for (std::size_t index = 0; index < thermLines.size(); ++index) {
        const auto pieces = splitAt(thermLines[index], '|', 2);
        if (pieces.size() != 3) {
            continue;
        }
        if (pieces[0] == "T") {
            const auto celsius = linux_rules::believableCelsius(doubleOrZero(pieces[2]));
            if (!celsius) {
                continue;
            }
            const SensorCategory category = linux_rules::sensorCategoryForLabel(pieces[1]);
            if (category == SensorCategory::cpu) {
                cpuValues.push_back(*celsius);
            }
            // The first SSD and the first battery sensor supply the summary values; later ones
            // appear just in the sensor list.
            if (category == SensorCategory::ssd && !thermal.ssdCelsius) {
                thermal.ssdCelsius = celsius;
            }
            if (category == SensorCategory::battery && !thermal.batteryCelsius) {
                thermal.batteryCelsius = celsius;
            }
            // The line index in the id keeps two sensors with the same label apart.
            thermal.sensors.push_back(
                { fmt::format("therm-{}-{}", index, pieces[1]), std::string(pieces[1]), category, *celsius });
        } else if (pieces[0] == "F") {
            const double current = doubleOrZero(pieces[2]);
            // The upper limit is 5000 or the current reading if that is higher: 1200 gives 5000,
            // 6200 gives 6200.
            thermal.fans.push_back(
                { static_cast<int>(thermal.fans.size()), current, 0, 5000 >= current ? 5000 : current });
        }
    }
    // A CPU fallback alone does not make a snapshot; it merely fills one that has a sensor, a fan
    // or a GPU temperature.
    if (!gpuTemp && thermal.sensors.empty() && thermal.fans.empty()) {
        return std::nullopt;
    }
    if (gpuTemp) {
        thermal.sensors.push_back({ "gpu-remote", gpuName.value_or("GPU"), SensorCategory::gpu, *gpuTemp });
        thermal.gpuAverageCelsius = gpuTemp;
    } else {
        const auto gpuSensor
            = std::ranges::find(thermal.sensors, SensorCategory::gpu, &TemperatureSensorReading::category);
        if (gpuSensor != thermal.sensors.end()) {
            thermal.gpuAverageCelsius = gpuSensor->celsius;
        }
    }
    // CPU sensors of 50 and 60 degrees give an average of 55 and a maximum of 60. Without any, the
    // fallback serves as both.
    if (!cpuValues.empty()) {
        double sum = 0;
        for (double value : cpuValues) {
            sum += value;
        }
        thermal.cpuAverageCelsius = sum / static_cast<double>(cpuValues.size());
        thermal.cpuMaxCelsius = std::ranges::max(cpuValues);
    } else {
        thermal.cpuAverageCelsius = cpuFallback;
        thermal.cpuMaxCelsius = cpuFallback;
    }
    // Must follow the CPU figures above, since the state is judged by the hottest CPU value,
    // fallback included.
    thermal.thermalState = ThermalSensorsCollector::thermalStateFor(thermal.cpuMaxCelsius, gpuTemp);
    return thermal;
}

// Each line is one process in tab-separated fields. CPU use comes from the tick difference to the
// same pid in prevProcSamples_, which this sample then replaces. The core count, page size and
// user names are those parseInitFacts stored. lastProcessByPID_, which the port list reads, is not
// touched here.
std::vector<ProcessEntry> SSHStreamParser::parseLinuxProcesses(Lines lines, SampleTime time)
{
    const auto cores = static_cast<double>(std::max<std::int64_t>(1, logicalCores_));
    std::vector<ProcessEntry> processes;
    processes.reserve(lines.size());
    std::unordered_map<std::int32_t, ProcCpuSample> seen;
    seen.reserve(lines.size());
    for (std::string_view line : lines) {
        const auto fields = splitKeepingEmpty(line, '\t');
        // Empty fields are kept so that positions stay fixed. The command name at index 10 is
        // required, the command line at index 11 is optional.
        if (fields.size() < 11) {
            continue;
        }
        const auto pid = parseInteger<std::int32_t>(fields[0]);
        if (!pid || *pid <= 0) {
            continue;
        }
        const std::uint64_t userTicks = integerOrZero<std::uint64_t>(fields[7]);
        const std::uint64_t systemTicks = integerOrZero<std::uint64_t>(fields[8]);
        const std::uint64_t ticks = saturatingAdd(userTicks, systemTicks);
        double cpu = 0;
        if (const auto previous = prevProcSamples_.find(*pid); previous != prevProcSamples_.end()) {
            const double elapsed
                = std::chrono::duration<double>(time.monotonic - previous->second.timestamp).count();
            // A very short interval would inflate the rate. A tick count below the previous one,
            // as when a pid is reused, would wrap round in the unsigned subtraction. Both cases
            // leave 0, as does a pid seen for the first time.
            if (elapsed > 0.05 && ticks >= previous->second.ticks) {
                // Ticks count as hundredths of a second: 50 more ticks over 2 seconds are 25
                // percent of one core. On 4 cores the cap is 400, and the normalized value below
                // becomes 6.25.
                cpu = static_cast<double>(ticks - previous->second.ticks) / 100 / elapsed * 100;
                cpu = std::clamp(cpu, 0.0, cores * 100);
            }
        }
        // Stored even when no rate could be computed, so the next sample has a baseline.
        seen.insert_or_assign(*pid, ProcCpuSample { ticks, time.monotonic });

        const std::string_view commandLine = fields.size() > 11 ? trimmed(fields[11]) : std::string_view {};
        const auto words = splitWhitespace(commandLine, 1);
        // The first word of the command line is taken as the executable. With an empty command
        // line the path stays empty too.
        const std::string_view executable = words.empty() ? std::string_view {} : words.front();
        const auto uid = integerOrZero<std::uint32_t>(fields[2]);
        const auto threads = parseInteger<std::int32_t>(fields[4]);
        const auto user = uidToUser_.find(uid);

        ProcessEntry process;
        process.pid = *pid;
        process.ppid = integerOrZero<std::int32_t>(fields[1]);
        process.uid = uid;
        process.name = processName(fields[10], executable, *pid);
        process.executablePath = std::string(executable);
        process.isGUIApp = false;
        process.userName = user != uidToUser_.end() ? user->second : fmt::format("uid:{}", uid);
        process.status
            = linux_rules::processStatusFromStateLetter(fields[3].empty() ? 'S' : fields[3].front());
        process.cpuPercentRaw = cpu;
        process.cpuPercentNormalized = clampPercent(cpu / cores);
        // The resident size arrives in pages, so 1000 pages of 4096 bytes are 4096000 bytes. The
        // virtual size is taken as it comes.
        process.memoryBytes = saturatingMultiply(integerOrZero<std::uint64_t>(fields[5]), pageSizeBytes_);
        process.virtualMemoryBytes = integerOrZero<std::uint64_t>(fields[6]);
        process.threadCount = threads && *threads >= 1 ? *threads : 1;
        process.cpuUserSeconds = static_cast<double>(userTicks) / 100;
        process.cpuSystemSeconds = static_cast<double>(systemTicks) / 100;
        processes.push_back(std::move(process));
    }
    // Replacing the whole map forgets processes that have ended. A pid absent from one sample
    // therefore starts again at 0 percent.
    prevProcSamples_ = std::move(seen);
    return processes;
}

// Accepts two column layouts, told apart by the second column, and names each port's owner through
// lastProcessByPID_. That map must therefore be filled from the process sample beforehand, or the
// names come from the line itself and the paths stay empty.
std::vector<ListeningPortEntry> SSHStreamParser::parseLinuxPorts(Lines lines) const
{
    std::vector<ListeningPortEntry> ports;
    std::set<std::tuple<std::int32_t, bool, std::string, std::uint16_t>> seen;
    for (std::string_view raw : lines) {
        const std::string_view line = trimmed(raw);
        if (line.empty() || line.starts_with("Netid") || line.starts_with("Proto")) {
            continue;
        }
        const auto pieces = splitWhitespace(line);
        // Five columns are the least that makes index 4 below valid.
        if (pieces.size() < 5) {
            continue;
        }
        const std::string protocol = lowercasedAscii(pieces[0]);
        const bool isTCP = protocol.starts_with("tcp");
        if (!isTCP && !protocol.starts_with("udp")) {
            continue;
        }
        const bool ssLayout = pieces[1] == "LISTEN" || pieces[1] == "UNCONN";
        auto address = splitHostPort(ssLayout ? pieces[4] : pieces[3]);
        if (!address) {
            continue;
        }
        auto& [host, port] = *address;

        // Pid, name and path all from one owner; the name ss printed only when the process list
        // does not have that pid.
        std::int32_t pid = 0;
        // A socket without a readable owner keeps pid 0 and the name "system".
        std::string name = "system";
        const PortOwner* owner = nullptr;
        if (const auto listed = firstListedOwner(line)) {
            pid = listed->pid.value_or(0);
            const auto process = listed->pid ? lastProcessByPID_.find(pid) : lastProcessByPID_.end();
            if (process != lastProcessByPID_.end()) {
                owner = &process->second;
                name = owner->name;
            } else if (!listed->name.empty()) {
                name = std::string(listed->name);
            }
        }
        // The protocol suffix marks entries such as "tcp6" whose host has no colon.
        const bool isIPv6 = containsText(host, ":") || protocol.ends_with('6');
        // The pid is part of the key, so two processes on the same address and port both stay,
        // while a repeated line for one of them is dropped.
        if (!seen.emplace(pid, isTCP, host, port).second) {
            continue;
        }
        ports.emplace_back(pid, port, isTCP, isIPv6, host, std::move(name),
            owner != nullptr ? owner->executablePath : std::string {}, false);
    }
    std::ranges::stable_sort(ports, [](const ListeningPortEntry& a, const ListeningPortEntry& b) {
        // False sorts before true, so negating isTCP puts TCP ahead of UDP. Entries with equal
        // protocol and port keep the order in which they were listed.
        return std::tuple(!a.isTCP, a.port) < std::tuple(!b.isTCP, b.port);
    });
    return ports;
}

}
