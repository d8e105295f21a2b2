#pragma once

#include <cstdint>
#include <string>

namespace orvantis
{

// When a process started, in clock ticks since boot, and which boot that was. A wall-clock start time
// (boot time + ticks) moves whenever the clock is stepped; this does not.
struct ProcessBootStart {
    std::uint64_t startTicks = 0;
    std::string bootId; // /proc/sys/kernel/random/boot_id, never empty

    bool operator==(const ProcessBootStart&) const = default;
};

}
