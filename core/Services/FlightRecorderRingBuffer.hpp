#pragma once

#include "core/Models/FlightFrame.hpp"
#include "core/Models/PackedFlightFrame.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis {

// The newest frames of one host, in the order they were appended; the oldest is overwritten when full.
// Frames are held packed. Not thread-safe by itself.
class FlightRecorderRingBuffer {
public:
    // Below 2 slots the ring has 1.
    explicit FlightRecorderRingBuffer(int capacity);

    int capacity() const { return capacity_; }
    int count() const { return internalCount_; }

    void append(const FlightFrame& frame);
    void append(const std::vector<FlightFrame>& frames);
    // The frames oldest first, only those at or after sinceMs when given.
    std::vector<FlightFrame> snapshot(std::optional<std::int64_t> sinceMs = std::nullopt) const;
    // The same frames still packed and shared, so a caller holding a lock copies only pointers.
    std::vector<PackedFlightFrame> sharedSnapshot(std::optional<std::int64_t> sinceMs) const;
    void clear();

private:
    int capacity_;
    std::vector<PackedFlightFrame> storage_;
    int head_ = 0;
    int internalCount_ = 0;
};

}
