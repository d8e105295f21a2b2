#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace orvantis {

// The click that did not complete a double click: its pid and monotonic time.
struct ProcessRowTap {
    std::int32_t pid = 0;
    std::int64_t atMs = 0;
    bool operator==(const ProcessRowTap&) const = default;
};

namespace ProcessRowTapRule {

// The system's double-click interval held between 250 and 450 ms.
inline std::int64_t windowMs(std::int64_t systemIntervalMs)
{
    return std::clamp<std::int64_t>(systemIntervalMs, 250, 450);
}

// Whether a click on pid at nowMs completes a pair with the last tap (a gap of exactly the window counts).
inline bool completes(const std::optional<ProcessRowTap>& last, std::int32_t pid, std::int64_t nowMs, std::int64_t windowMs)
{
    return last && last->pid == pid && nowMs - last->atMs >= 0 && nowMs - last->atMs <= windowMs;
}

}

}
