#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// The raw counters of one process as the kernel keeps them; no rates, no names resolved.
struct RawProcessRecord {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::uint32_t effectiveUid = 0;
    char state = 'S';
    std::string commandName; // the kernel's short name, bytes as stored
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0; // clock ticks after boot
    std::int64_t threadCount = 0;
    std::uint64_t virtualBytes = 0;
    std::uint64_t residentPages = 0;
    bool kernelThread = false; // no memory of its own, always owned by root
    bool ioRead = false; // false for other users' processes without the right to read their counters
    std::uint64_t readBytes = 0;
    std::uint64_t writeBytes = 0;
};

// What the process sampler reads of the system. Call order within one sample: `readTable` first, then
// `monotonicNanos` and `packageEnergyMicrojoules` once each, then `executablePath` for listed pids whose
// path is not cached yet and `userName` for uids not cached yet. One caller at a time.
class ProcessTableReader
{
public:
    virtual ~ProcessTableReader() = default;

    // Every process, in the kernel's table order. False (and an empty list) when the table cannot be listed;
    // a process that vanishes while being read is left out.
    virtual bool readTable(std::vector<RawProcessRecord>& records) = 0;
    // The executable's path as the kernel gives it (" (deleted)" kept), or none when unreadable.
    virtual std::optional<std::string> executablePath(std::int32_t pid) = 0;
    virtual std::optional<std::string> userName(std::uint32_t uid) = 0;
    // Nanoseconds since boot, on the clock of `RawProcessRecord::startTicks` (suspend included).
    virtual std::uint64_t monotonicNanos() = 0;
    // Cumulative package energy, or none when the machine does not publish it to this user.
    virtual std::optional<std::uint64_t> packageEnergyMicrojoules() = 0;

    virtual std::uint64_t ticksPerSecond() const = 0;
    virtual std::uint64_t pageSize() const = 0;
    // Wall-clock boot time in seconds since 1970; 0 when unknown.
    virtual std::uint64_t bootTimeSeconds() const = 0;
};

}
