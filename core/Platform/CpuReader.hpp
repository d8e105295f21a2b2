#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis
{

// Cumulative ticks of one logical CPU since boot. Linux folds its extra states in:
// system = system + irq + softirq + steal, idle = idle + iowait.
struct CpuTicks {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;

    bool operator==(const CpuTicks&) const = default;
};

// The reads the CPU sampler needs.
class CpuReader
{
public:
    virtual ~CpuReader() = default;
    // One entry per online logical CPU in CPU order; empty when the counters cannot be read.
    virtual std::vector<CpuTicks> readTicks() = 0;
    // 1-, 5- and 15-minute load averages; absent when they cannot be read.
    virtual std::optional<std::array<double, 3>> readLoadAverages() = 0;
};

}
