#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvantis
{

// One block device's cumulative counters from the kernel's disk statistics.
struct BlockDeviceCounters {
    std::string name;
    std::uint64_t readsCompleted = 0;
    std::uint64_t sectorsRead = 0;
    std::uint64_t writesCompleted = 0;
    std::uint64_t sectorsWritten = 0;

    bool operator==(const BlockDeviceCounters&) const = default;
};

// The reads the disk throughput sampler needs.
class DiskStatsReader
{
public:
    virtual ~DiskStatsReader() = default;
    // Every block device the kernel lists (partitions and virtual devices too); empty when unreadable.
    virtual std::vector<BlockDeviceCounters> readCounters() = 0;
    // Monotonic time in nanoseconds, increasing while the machine is awake.
    virtual std::uint64_t uptimeNanos() = 0;
};

}
