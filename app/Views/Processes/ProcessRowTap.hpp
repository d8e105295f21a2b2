#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace orvantis::ProcessRowTapRule {

// The system's double-click interval held between 250 and 450 ms.
inline std::chrono::milliseconds window(int systemIntervalMs)
{
    return std::chrono::milliseconds(std::clamp(systemIntervalMs, 250, 450));
}

// Whether a click on `pid` at `now` completes a pair with the last single click (a gap of exactly the
// window still counts).
inline bool completes(std::optional<std::int32_t> lastPid, std::chrono::steady_clock::time_point lastAt, std::int32_t pid,
    std::chrono::steady_clock::time_point now, std::chrono::milliseconds window)
{
    return lastPid == pid && now >= lastAt && now - lastAt <= window;
}

}
