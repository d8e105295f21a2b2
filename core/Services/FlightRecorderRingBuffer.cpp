/*
 * Keeps a fixed number of packed frames by writing at head_ and wrapping round, so an append never
 * grows the storage. Reading goes through sharedSnapshot, which restores the append order;
 * snapshot unpacks its result.
 */
#include "core/Services/FlightRecorderRingBuffer.hpp"

namespace orvantis {

FlightRecorderRingBuffer::FlightRecorderRingBuffer(int capacity)
    : capacity_(capacity < 2 ? 1 : capacity)
    , storage_(static_cast<std::size_t>(capacity_))
{
}

void FlightRecorderRingBuffer::append(const FlightFrame& frame)
{
    storage_[static_cast<std::size_t>(head_)] = PackedFlightFrame(frame);
    head_ = (head_ + 1) % capacity_;
    if (internalCount_ < capacity_) {
        ++internalCount_;
    }
}

void FlightRecorderRingBuffer::append(const std::vector<FlightFrame>& frames)
{
    for (const auto& frame : frames) {
        append(frame);
    }
}

std::vector<FlightFrame> FlightRecorderRingBuffer::snapshot(std::optional<std::int64_t> sinceMs) const
{
    std::vector<FlightFrame> frames;
    for (const auto& frame : sharedSnapshot(sinceMs)) {
        frames.push_back(frame.unpack());
    }
    return frames;
}

std::vector<PackedFlightFrame> FlightRecorderRingBuffer::sharedSnapshot(std::optional<std::int64_t> sinceMs) const
{
    std::vector<PackedFlightFrame> frames;
    if (internalCount_ == 0) {
        return frames;
    }
    frames.reserve(static_cast<std::size_t>(internalCount_));
    // Until the ring is full the oldest frame is in slot 0; afterwards it is in the slot to be
    // overwritten next. With capacity 3 and four appends head_ is 1, and slots 1, 2, 0 are
    // visited.
    const int start = internalCount_ < capacity_ ? 0 : head_;
    for (int visited = 0; visited < internalCount_; ++visited) {
        const auto& slot = storage_[static_cast<std::size_t>((start + visited) % capacity_)];
        if (!slot.isEmpty() && (!sinceMs || slot.timestampMs() >= *sinceMs)) {
            frames.push_back(slot);
        }
    }
    return frames;
}

void FlightRecorderRingBuffer::clear()
{
    for (auto& slot : storage_) {
        slot = PackedFlightFrame();
    }
    head_ = 0;
    internalCount_ = 0;
}

}
