// The CPU, memory, disk and network sections of a Linux host.
#include "core/Remote/SSHStreamParser.hpp"

#include "core/Collectors/WholeDiskFilter.hpp"
#include "core/Remote/AgentText.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

namespace orvantis
{
namespace
{

using namespace agent_text;

// A cumulative counter that went back (a reboot, a wrapped or reset counter) counts as 0.
std::uint64_t forwardDelta(std::uint64_t current, std::uint64_t previous)
{
    // Comparing first keeps the unsigned subtraction from wrapping round to a huge number.
    return current >= previous ? current - previous : 0;
}

// Seconds between two samples, never below 0.1 s, so two quick samples cannot blow a rate up.
double intervalSeconds(MonotonicInstant from, MonotonicInstant to)
{
    return std::max(std::chrono::duration<double>(to - from).count(), 0.1);
}

// Rows may have fewer columns than the caller asks for; a missing column reads as 0 instead of
// indexing past the end.
std::uint64_t fieldOrZero(const std::vector<std::string_view>& pieces, std::size_t index)
{
    return index < pieces.size() ? integerOrZero<std::uint64_t>(pieces[index]) : 0;
}

}

// Turns two cumulative tick readings into shares of the ticks that passed between them. With user
// up 30, system up 10 and idle up 60, the total is 100 and the result is 30, 10 and 60 percent.
SSHStreamParser::CoreShares SSHStreamParser::computeCoreSample(
    std::int64_t, CpuTickTuple prev, CpuTickTuple curr)
{
    const auto du = static_cast<double>(forwardDelta(curr.user, prev.user));
    const auto ds = static_cast<double>(forwardDelta(curr.system, prev.system));
    const auto di = static_cast<double>(forwardDelta(curr.idle, prev.idle));
    const double total = du + ds + di;
    // No counter moved forward, so there is nothing to divide by; the core is reported as fully
    // idle.
    if (!(total > 0)) {
        return { 0, 0, 100 };
    }
    return { std::min(du / total * 100, 100.0), std::min(ds / total * 100, 100.0),
        std::min(di / total * 100, 100.0) };
}

std::optional<CPUSnapshot> SSHStreamParser::parseLinuxCPU(Lines cpuLines, Lines loadLines, Instant now)
{
    // Leaves before any stored ticks change, so the next sample is measured against the last one
    // that had data.
    if (cpuLines.empty()) {
        return std::nullopt;
    }
    std::optional<CpuTickTuple> aggregate;
    std::vector<CoreCPUSample> cores;
    for (std::string_view line : cpuLines) {
        const auto pieces = splitWhitespace(line);
        // A usable row has its label and at least four counters; the later columns may be missing
        // and then count as 0.
        if (pieces.size() < 5) {
            continue;
        }
        // The columns follow /proc/stat: nice time joins user, the interrupt columns and steal
        // join system, and iowait joins idle. For "cpu0 100 5 40 800 50 0 5 0" the sums are 105,
        // 45 and 850.
        const CpuTickTuple tuple {
            saturatingAdd(fieldOrZero(pieces, 1), fieldOrZero(pieces, 2)),
            saturatingAdd(saturatingAdd(fieldOrZero(pieces, 3), fieldOrZero(pieces, 6)),
                saturatingAdd(fieldOrZero(pieces, 7), fieldOrZero(pieces, 8))),
            saturatingAdd(fieldOrZero(pieces, 4), fieldOrZero(pieces, 5)),
        };
        const std::string_view label = pieces[0];
        if (label == "cpu") {
            // The row without a number covers all cores together; it is set aside and compared
            // with its own previous reading after the loop.
            aggregate = tuple;
            continue;
        }
        if (!label.starts_with("cpu")) {
            continue;
        }
        // Core numbers beyond the record's range are no core a host has.
        const auto core = parseInteger<std::int32_t>(label.substr(3));
        if (!core) {
            continue;
        }
        CoreShares shares;
        // A core seen for the first time has no earlier ticks to compare with and keeps the
        // default shares.
        if (const auto previous = prevCoreCpus_.find(*core); previous != prevCoreCpus_.end()) {
            shares = computeCoreSample(*core, previous->second, tuple);
        }
        // Must come after the shares are computed, or the core would be compared with itself.
        // Cores missing from this sample keep their old ticks, so one that returns is measured
        // across the whole gap.
        prevCoreCpus_[*core] = tuple;
        cores.push_back({ *core, shares.user, shares.system, shares.idle });
    }
    std::ranges::stable_sort(cores, {}, &CoreCPUSample::id);

    CoreShares whole;
    if (aggregate) {
        // The first aggregate row only sets the baseline. The -1 stands in for a core number,
        // which computeCoreSample ignores.
        if (prevAggregateCpu_) {
            whole = computeCoreSample(-1, *prevAggregateCpu_, *aggregate);
        }
        prevAggregateCpu_ = aggregate;
    } else if (!cores.empty()) {
        // Without an aggregate row the whole is the plain mean of the cores, so the sum has to
        // start from zeros: two cores at 20 and 40 percent user give 30.
        whole = { 0, 0, 0 };
        for (const CoreCPUSample& core : cores) {
            whole.user += core.userPercent;
            whole.system += core.systemPercent;
            whole.idle += core.idlePercent;
        }
        const auto count = static_cast<double>(cores.size());
        whole = { whole.user / count, whole.system / count, whole.idle / count };
    }

    CPUSnapshot cpu;
    cpu.timestamp = now;
    if (!loadLines.empty()) {
        const auto loads = splitWhitespace(loadLines.front());
        // The three load averages are taken together or not at all; a shorter line leaves their
        // defaults.
        if (loads.size() >= 3) {
            cpu.loadAverageOne = doubleOrZero(loads[0]);
            cpu.loadAverageFive = doubleOrZero(loads[1]);
            cpu.loadAverageFifteen = doubleOrZero(loads[2]);
        }
    }
    cpu.totalPercent = clampPercent(whole.user + whole.system);
    cpu.userPercent = whole.user;
    cpu.systemPercent = whole.system;
    cpu.idlePercent = whole.idle;
    cpu.cores = std::move(cores);
    return cpu;
}

std::optional<MemorySnapshot> SSHStreamParser::parseLinuxMemory(Lines memLines, Lines vmLines, Instant now)
{
    // The keys are views into the section's text, so the map is only usable while those lines
    // exist.
    std::map<std::string_view, std::uint64_t, std::less<>> kib;
    for (std::string_view line : memLines) {
        const auto pieces = splitAt(line, ':');
        if (pieces.size() != 2) {
            continue;
        }
        const auto words = splitWhitespace(trimmed(pieces[1]));
        kib[trimmed(pieces[0])] = words.empty() ? 0 : integerOrZero<std::uint64_t>(words.front());
    }
    // Looks up a row and converts KiB to bytes. A missing row gives none rather than 0, which lets
    // each caller choose its own fallback.
    const auto bytes = [&kib](std::string_view key) -> std::optional<std::uint64_t> {
        const auto found = kib.find(key);
        if (found == kib.end()) {
            return std::nullopt;
        }
        return saturatingMultiply(found->second, 1024);
    };
    const std::uint64_t total = bytes("MemTotal").value_or(0);
    // The total is a divisor further down, so a missing or zero one ends here, before the stored
    // swap counters change.
    if (total == 0) {
        return std::nullopt;
    }
    const std::uint64_t free = bytes("MemFree").value_or(0);
    const std::uint64_t cached
        = saturatingAdd(saturatingAdd(bytes("Buffers").value_or(0), bytes("Cached").value_or(0)),
            bytes("SReclaimable").value_or(0));
    // Where the host reports no MemAvailable, free plus cached memory stands in, capped at the
    // total. With 8000 total, 1000 free and 3000 cached, 4000 is available and 4000 used.
    const std::uint64_t available
        = bytes("MemAvailable").value_or(std::min(saturatingAdd(free, cached), total));
    // forwardDelta serves here as a subtraction that stops at 0, in case available exceeds the
    // total.
    const std::uint64_t used = forwardDelta(total, available);
    // The cap at used keeps the later used - wired from wrapping below zero.
    const std::uint64_t wired = std::min(bytes("Slab").value_or(0), used);
    const std::uint64_t swapTotal = bytes("SwapTotal").value_or(0);
    const std::uint64_t swapUsed = forwardDelta(swapTotal, bytes("SwapFree").value_or(0));

    std::uint64_t swapIns = 0;
    std::uint64_t swapOuts = 0;
    for (std::string_view line : vmLines) {
        const auto pieces = splitWhitespace(line);
        if (pieces.size() < 2) {
            continue;
        }
        if (pieces[0] == "pswpin") {
            swapIns = integerOrZero<std::uint64_t>(pieces[1]);
        } else if (pieces[0] == "pswpout") {
            swapOuts = integerOrZero<std::uint64_t>(pieces[1]);
        }
    }
    MemorySnapshot memory;
    memory.timestamp = now;
    // The kernel counts swapped pages since boot, so the first sample reports 0 and only sets the
    // baseline. The deltas are pages, not bytes.
    memory.pageinsDelta = prevVmPageins_ ? forwardDelta(swapIns, *prevVmPageins_) : 0;
    memory.pageoutsDelta = prevVmPageouts_ ? forwardDelta(swapOuts, *prevVmPageouts_) : 0;
    prevVmPageins_ = swapIns;
    prevVmPageouts_ = swapOuts;

    const double usedShare = static_cast<double>(used) / static_cast<double>(total) * 100;
    // Full swap raises the pressure only when memory is also well used. With swap at 80 percent,
    // memory at 76 gives critical, at 60 gives warning, and at 30 leaves the default level.
    // Without swap, memory use alone decides.
    if (swapTotal > 0) {
        const double swapShare = static_cast<double>(swapUsed) / static_cast<double>(swapTotal) * 100;
        if (usedShare >= 90 || (swapShare >= 75 && usedShare >= 75)) {
            memory.pressure = MemoryPressureLevel::critical;
        } else if (usedShare >= 78 || (swapShare >= 40 && usedShare >= 50)) {
            memory.pressure = MemoryPressureLevel::warning;
        }
    } else if (usedShare >= 90) {
        memory.pressure = MemoryPressureLevel::critical;
    } else if (usedShare >= 78) {
        memory.pressure = MemoryPressureLevel::warning;
    }
    memory.totalBytes = total;
    memory.usedBytes = used;
    memory.availableBytes = available;
    memory.appMemoryBytes = used - wired;
    memory.wiredBytes = wired;
    memory.compressedBytes = 0;
    memory.cachedFilesBytes = cached;
    memory.freeBytes = free;
    memory.activeBytes = bytes("Active").value_or(0);
    memory.inactiveBytes = bytes("Inactive").value_or(0);
    memory.swapUsedBytes = swapUsed;
    memory.swapTotalBytes = swapTotal;
    return memory;
}

std::optional<DiskIOSnapshot> SSHStreamParser::parseLinuxDisk(Lines diskLines, SampleTime time)
{
    if (diskLines.empty()) {
        return std::nullopt;
    }
    DiskTotals totals;
    for (std::string_view line : diskLines) {
        const auto pieces = splitWhitespace(line);
        // Column 2 is the device name and column 9 the last one read, hence ten pieces. Only whole
        // disks are summed, because a partition's traffic is already in its disk's row.
        if (pieces.size() < 10 || !countsAsWholeDisk(pieces[2])) {
            continue;
        }
        totals.readOps = saturatingAdd(totals.readOps, fieldOrZero(pieces, 3));
        // The kernel counts these sectors in units of 512 bytes whatever the device's own sector
        // size, so 100 sectors are 51200 bytes.
        totals.readBytes = saturatingAdd(totals.readBytes, saturatingMultiply(fieldOrZero(pieces, 5), 512));
        totals.writeOps = saturatingAdd(totals.writeOps, fieldOrZero(pieces, 7));
        totals.writeBytes = saturatingAdd(totals.writeBytes, saturatingMultiply(fieldOrZero(pieces, 9), 512));
    }
    DiskIOSnapshot disk;
    disk.timestamp = time.now;
    // The first sample has no baseline: the rates keep their defaults, and what the host moved
    // before the session stays out of the session totals.
    if (prevDisk_ && prevDiskTime_) {
        // Rates use the monotonic clock, so a change of the wall clock cannot distort them. 10 MiB
        // moved in 2 s gives 5 MiB per second.
        const double interval = intervalSeconds(*prevDiskTime_, time.monotonic);
        const std::uint64_t readBytes = forwardDelta(totals.readBytes, prevDisk_->readBytes);
        const std::uint64_t writeBytes = forwardDelta(totals.writeBytes, prevDisk_->writeBytes);
        sessionDiskReadBytes_ = saturatingAdd(sessionDiskReadBytes_, readBytes);
        sessionDiskWriteBytes_ = saturatingAdd(sessionDiskWriteBytes_, writeBytes);
        disk.readBytesPerSec = static_cast<double>(readBytes) / interval;
        disk.writeBytesPerSec = static_cast<double>(writeBytes) / interval;
        disk.readIOPS = static_cast<double>(forwardDelta(totals.readOps, prevDisk_->readOps)) / interval;
        disk.writeIOPS = static_cast<double>(forwardDelta(totals.writeOps, prevDisk_->writeOps)) / interval;
    }
    // Totals and time are replaced together, so the next delta and its interval cover the same
    // span.
    prevDisk_ = totals;
    prevDiskTime_ = time.monotonic;
    disk.sessionReadBytes = sessionDiskReadBytes_;
    disk.sessionWriteBytes = sessionDiskWriteBytes_;
    return disk;
}

std::optional<NetworkSnapshot> SSHStreamParser::parseLinuxNetwork(
    Lines netLines, Lines ipLines, SampleTime time)
{
    if (netLines.empty()) {
        return std::nullopt;
    }
    // Collected before the counters are read, so each interface can look up its addresses by name
    // below.
    std::map<std::string, std::vector<std::string>, std::less<>> addresses;
    for (std::string_view line : ipLines) {
        const auto pieces = splitWhitespace(line);
        if (pieces.size() <= 3 || (pieces[2] != "inet" && pieces[2] != "inet6")) {
            continue;
        }
        std::string_view name = pieces[1];
        // Colons around the name are stripped so that "eth0:" matches the "eth0" key taken from
        // the counter rows.
        while (!name.empty() && name.front() == ':') {
            name.remove_prefix(1);
        }
        while (!name.empty() && name.back() == ':') {
            name.remove_suffix(1);
        }
        // Keeps the part before the slash, dropping the prefix length.
        const auto parts = splitAt(pieces[3], '/');
        addresses[std::string(name)].emplace_back(parts.empty() ? pieces[3] : parts.front());
    }

    std::optional<double> interval;
    // Stays empty on the first sample, which leaves each delta and rate below at 0.
    if (prevNetTime_) {
        interval = intervalSeconds(*prevNetTime_, time.monotonic);
    }
    NetworkSnapshot network;
    network.timestamp = time.now;
    std::map<std::string, NetIfTotals, std::less<>> current;
    for (std::string_view line : netLines) {
        // Splits at the colon rather than at spaces, since the first counter may follow it
        // directly, as in "eth0:1234". Header rows have no colon and drop out here.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = trimmed(line.substr(0, colon));
        const auto pieces = splitWhitespace(line.substr(colon + 1));
        if (name.empty() || pieces.size() < 10) {
            continue;
        }
        // Eight receive columns come first, so received bytes are at index 0 and sent bytes at
        // index 8.
        const NetIfTotals counters { integerOrZero<std::uint64_t>(pieces[0]),
            integerOrZero<std::uint64_t>(pieces[8]) };
        current.insert_or_assign(std::string(name), counters);

        std::uint64_t rxDelta = 0;
        std::uint64_t txDelta = 0;
        double rxRate = 0;
        double txRate = 0;
        // An interface that appears during the session has no baseline yet, so its earlier traffic
        // is not counted as a sudden burst.
        if (const auto previous = prevNetIfs_.find(name); interval && previous != prevNetIfs_.end()) {
            rxDelta = forwardDelta(counters.rxBytes, previous->second.rxBytes);
            txDelta = forwardDelta(counters.txBytes, previous->second.txBytes);
            rxRate = static_cast<double>(rxDelta) / *interval;
            txRate = static_cast<double>(txDelta) / *interval;
        }
        // Loopback traffic never leaves the host, so it is kept out of the totals and the list.
        if (name == "lo") {
            continue;
        }
        sessionNetRxBytes_ = saturatingAdd(sessionNetRxBytes_, rxDelta);
        sessionNetTxBytes_ = saturatingAdd(sessionNetTxBytes_, txDelta);
        network.rxBytesPerSec += rxRate;
        network.txBytesPerSec += txRate;

        NetworkInterfaceSnapshot interface;
        interface.id = std::string(name);
        interface.displayName = interface.id;
        if (const auto found = addresses.find(name); found != addresses.end()) {
            interface.addresses = found->second;
        }
        // Derived from evidence rather than link state: an interface counts as up once it has
        // moved a byte or has an address.
        interface.isUp = counters.rxBytes > 0 || counters.txBytes > 0 || !interface.addresses.empty();
        interface.rxBytesPerSec = rxRate;
        interface.txBytesPerSec = txRate;
        interface.totalRxBytes = counters.rxBytes;
        interface.totalTxBytes = counters.txBytes;
        network.interfaces.push_back(std::move(interface));
    }
    // Replaces the whole map, so an interface missing from this sample is forgotten and starts
    // without a baseline if it returns.
    prevNetIfs_ = std::move(current);
    prevNetTime_ = time.monotonic;
    // Puts the busiest interfaces first; equal rates keep the order in which the host listed them.
    std::ranges::stable_sort(
        network.interfaces, std::greater<> {}, [](const NetworkInterfaceSnapshot& interface) {
            return interface.rxBytesPerSec + interface.txBytesPerSec;
        });
    network.sessionRxBytes = sessionNetRxBytes_;
    network.sessionTxBytes = sessionNetTxBytes_;
    return network;
}

}
