#pragma once

#include "core/Models/FlightFrame.hpp"

#include <cstdint>
#include <string>

namespace orvantis::test {

// A frame with every figure set and full top-five lists, its figures derived from the time and CPU total.
FlightFrame sampleFlightFrame(std::int64_t timestampMs, const std::string& hostId = "local", float cpuTotal = 20);
// The same figures with empty top lists: cheap to make and to decode in large numbers.
FlightFrame leanFlightFrame(std::int64_t timestampMs, const std::string& hostId = "local", float cpuTotal = 20);

}
