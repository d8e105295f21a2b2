#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvantis
{

// Raw memory counters. The /proc/meminfo figures are in KiB and absent when their line is missing.
struct MemoryCounters {
    std::optional<std::uint64_t> memTotalKiB;
    std::optional<std::uint64_t> memFreeKiB;
    std::optional<std::uint64_t> memAvailableKiB;
    std::optional<std::uint64_t> buffersKiB;
    std::optional<std::uint64_t> cachedKiB;
    std::optional<std::uint64_t> shmemKiB;
    std::optional<std::uint64_t> sReclaimableKiB;
    std::optional<std::uint64_t> slabKiB;
    std::optional<std::uint64_t> activeKiB;
    std::optional<std::uint64_t> inactiveKiB;
    std::optional<std::uint64_t> swapTotalKiB;
    std::optional<std::uint64_t> swapFreeKiB;
    std::optional<std::uint64_t> zswapKiB;
    // Memory held by the zram devices (mm_stat mem_used_total), summed; 0 without zram.
    std::uint64_t zramUsedBytes = 0;
    // Cumulative pages swapped in and out (/proc/vmstat pswpin, pswpout); absent when unreadable.
    std::optional<std::uint64_t> swapInPages;
    std::optional<std::uint64_t> swapOutPages;

    bool operator==(const MemoryCounters&) const = default;
};

// The "avg10" stall percentages of /proc/pressure/memory.
struct MemoryStall {
    std::optional<double> someAvg10;
    std::optional<double> fullAvg10;

    bool operator==(const MemoryStall&) const = default;
};

// The reads the memory sampler needs.
class MemoryReader
{
public:
    virtual ~MemoryReader() = default;
    // Bytes per page; 0 when unknown.
    virtual std::size_t pageSize() = 0;
    // Absent when /proc/meminfo cannot be read.
    virtual std::optional<MemoryCounters> readCounters() = 0;
    // Absent when the kernel has no pressure information or it cannot be read.
    virtual std::optional<MemoryStall> readStall() = 0;
};

}
