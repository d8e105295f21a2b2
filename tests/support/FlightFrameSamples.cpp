/*
 * Builds sample frames purely from the arguments, so equal arguments give equal figures. Both
 * functions pass the same scalar values and differ in the process lists: five entries in each of
 * three, or none.
 */
#include "tests/support/FlightFrameSamples.hpp"

#include <fmt/format.h>

namespace orvantis::test {

FlightFrame sampleFlightFrame(std::int64_t timestampMs, const std::string& hostId, float cpuTotal)
{
    // For times from zero up the remainder lies between 0 and 976: a time of 1000 gives 23, and
    // 8192.5 + 23 is 8215.5.
    const auto seed = static_cast<float>(timestampMs % 977);
    std::vector<FlightProcessSample> cpu;
    std::vector<FlightProcessSample> memory;
    std::vector<FlightProcessSample> disk;
    for (int rank = 0; rank < 5; ++rank) {
        // The name carries non-ASCII letters. CPU and memory values fall with rank (40.5 to 36.5
        // for CPU), while disk values rise from 12.125 to 16.125.
        cpu.emplace_back(1000 + rank, fmt::format("Żółw helper {}", rank), 40.5 - rank);
        memory.emplace_back(2000 + rank, fmt::format("memory-hungry-daemon-{}", rank), 2048.25 - rank);
        disk.emplace_back(3000 + rank, fmt::format("indexer {}", rank), 12.125 + rank);
    }
    return FlightFrame(timestampMs, hostId, cpuTotal, cpuTotal * 0.5f, cpuTotal * 0.75f, cpuTotal * 0.25f,
        8192.5f + seed, 31.2f, 512.0f, 12.7f, 1.5f, 2.25f, 0.1f, 0.2f, 55.3f + seed / 100, 17.9f, std::move(cpu),
        std::move(memory), std::move(disk));
}

FlightFrame leanFlightFrame(std::int64_t timestampMs, const std::string& hostId, float cpuTotal)
{
    // These scalars repeat those above; change both together to keep the frames comparable.
    const auto seed = static_cast<float>(timestampMs % 977);
    return FlightFrame(timestampMs, hostId, cpuTotal, cpuTotal * 0.5f, cpuTotal * 0.75f, cpuTotal * 0.25f,
        8192.5f + seed, 31.2f, 512.0f, 12.7f, 1.5f, 2.25f, 0.1f, 0.2f, 55.3f + seed / 100, 17.9f, {}, {}, {});
}

}
