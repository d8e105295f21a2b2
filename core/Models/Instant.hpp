#pragma once

#include <chrono>

namespace orvantis {

// A wall-clock instant with sub-second precision.
using Instant = std::chrono::system_clock::time_point;

}
