#include "core/Services/FlightRecorderRingBuffer.hpp"

namespace orvantis {

FlightRecorderRingBuffer::FlightRecorderRingBuffer(int capacity)
    : capacity_(capacity < 2 ? 1 : capacity)
    , storage_(static_cast<std::size_t>(capacity_))
{
}

void FlightRecorderRingBuffer::append(FlightFrame frame)
{
    storage_[static_cast<std::size_t>(head_)] = std::make_shared<const FlightFrame>(std::move(frame));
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
        frames.push_back(*frame);
    }
    return frames;
}

std::vector<std::shared_ptr<const FlightFrame>> FlightRecorderRingBuffer::sharedSnapshot(
    std::optional<std::int64_t> sinceMs) const
{
    std::vector<std::shared_ptr<const FlightFrame>> frames;
    if (internalCount_ == 0) {
        return frames;
    }
    frames.reserve(static_cast<std::size_t>(internalCount_));
    const int start = internalCount_ < capacity_ ? 0 : head_;
    for (int visited = 0; visited < internalCount_; ++visited) {
        const auto& slot = storage_[static_cast<std::size_t>((start + visited) % capacity_)];
        if (slot && (!sinceMs || slot->timestampMs >= *sinceMs)) {
            frames.push_back(slot);
        }
    }
    return frames;
}

void FlightRecorderRingBuffer::clear()
{
    for (auto& slot : storage_) {
        slot.reset();
    }
    head_ = 0;
    internalCount_ = 0;
}

}
