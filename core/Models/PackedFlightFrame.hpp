#pragma once

#include "core/Models/FlightFrame.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orvantis {

// A frame as the flight recorder holds it in memory: its figures, host and top lists packed into one
// shared block, less than half of what a FlightFrame with its three lists and names takes. Unpacking
// gives back the frame exactly (NaNs, long names and lists of any length as they were). Copies share
// the block, so a snapshot taken under a lock copies only pointers.
class PackedFlightFrame {
public:
    PackedFlightFrame() = default;
    explicit PackedFlightFrame(const FlightFrame& frame);

    bool isEmpty() const { return bytes_ == nullptr; }
    std::int64_t timestampMs() const;
    FlightFrame unpack() const;

private:
    std::shared_ptr<const std::byte[]> bytes_;
};

}
