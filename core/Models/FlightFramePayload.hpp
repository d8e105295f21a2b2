#pragma once

#include "core/Models/FlightFrame.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace orvantis {

// The stored form of a frame: one compact JSON object with the field names as keys, UTF-8.
// Fails for a frame holding a NaN or an infinity, which JSON cannot carry.
std::expected<std::string, std::string> encodeFlightFramePayload(const FlightFrame& frame);

// Every key is required and must hold the right kind of value; integers only from integral numbers.
// Unknown keys are ignored; lists and names are taken as stored.
std::expected<FlightFrame, std::string> decodeFlightFramePayload(std::string_view payload);

}
