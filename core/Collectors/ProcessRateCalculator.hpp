#pragma once

#include <cmath>
#include <cstdint>

namespace orvantis::ProcessRateCalculator
{

// Bytes per second between two cumulative counters; 0 for no elapsed time or a counter that went back.
inline std::uint64_t computeBytesPerSec(
    std::uint64_t current, std::uint64_t previous, std::uint64_t elapsedNanos)
{
    if (elapsedNanos == 0 || current < previous) {
        return 0;
    }
    const double rate = static_cast<double>(current - previous) / (static_cast<double>(elapsedNanos) / 1e9);
    // Real counters cannot exceed this; a larger value is held at the maximum instead of overflowing.
    if (rate >= 18446744073709551615.0) {
        return UINT64_MAX;
    }
    return static_cast<std::uint64_t>(std::round(rate));
}

// Watts between two cumulative energy counters in nanojoules (nanojoules per nanosecond are watts).
inline double computeWatts(
    std::uint64_t currentEnergyNJ, std::uint64_t previousEnergyNJ, std::uint64_t elapsedNanos)
{
    if (elapsedNanos == 0 || currentEnergyNJ < previousEnergyNJ) {
        return 0;
    }
    const double watts
        = static_cast<double>(currentEnergyNJ - previousEnergyNJ) / static_cast<double>(elapsedNanos);
    return watts < 0 ? 0 : watts;
}

}
