/*
 * Decides which frame a chart's panel describes from a pin, a hovered index and a sticky index
 * that outlives the hover. Events update this state, and resolve() weighs it against the list it
 * is given, in that order of precedence. When the pointer leaves the chart, the sticky index
 * bridges its way to the snapshot, until the timer or leaving the snapshot drops it.
 */
#include "app/Views/Components/ChartScrubState.hpp"

#include <algorithm>

namespace orvantis {

namespace {

// Stored indices can outlive the list they came from, so they are checked at each use: 59 fits 60
// frames but not 40.
bool isBelow(std::optional<int> index, std::size_t count)
{
    return index && *index >= 0 && static_cast<std::size_t>(*index) < count;
}

}

bool ChartScrubState::hover(std::optional<int> index)
{
    hoveredIndex_ = index;
    if (index) {
        stickyHoverIndex_ = index;
        return false;
    }
    return true;
}

void ChartScrubState::releaseTimerFired()
{
    // An earlier timer can fire after a new hover has begun or the snapshot was entered; either
    // one keeps the sticky index.
    if (!hoveredIndex_ && !isHoveringSnapshot_)
        stickyHoverIndex_.reset();
}

void ChartScrubState::enterSnapshot() { isHoveringSnapshot_ = true; }

void ChartScrubState::leaveSnapshot()
{
    isHoveringSnapshot_ = false;
    if (!hoveredIndex_)
        stickyHoverIndex_.reset();
}

void ChartScrubState::click(const std::vector<FlightFrame>& frames)
{
    if (!isBelow(hoveredIndex_, frames.size()))
        return;
    const FlightFrame& hovered = frames[static_cast<std::size_t>(*hoveredIndex_)];
    // Compared by time, since the same frame may sit at another index once the window has moved.
    if (pinned_ && pinned_->timestampMs == hovered.timestampMs)
        pinned_.reset();
    else
        pinned_ = hovered;
}

void ChartScrubState::unpin() { pinned_.reset(); }

void ChartScrubState::reset()
{
    // The snapshot flag stays as it is; only enterSnapshot() and leaveSnapshot() write it.
    pinned_.reset();
    hoveredIndex_.reset();
    stickyHoverIndex_.reset();
}

std::optional<std::int64_t> ChartScrubState::pinnedTimestampMs() const
{
    if (!pinned_)
        return std::nullopt;
    return pinned_->timestampMs;
}

ChartScrubState::Resolution ChartScrubState::resolve(const std::vector<FlightFrame>& frames,
                                                     std::int64_t windowStartMs) const
{
    Resolution result;
    result.isPinned = pinned_.has_value();
    if (frames.empty())
        return result;
    const auto pick = [&](int index) {
        result.activeIndex = index;
        result.shownFrame = frames[static_cast<std::size_t>(index)];
        result.hasActiveFrame = true;
    };
    if (pinned_) {
        const auto listed = std::ranges::find(frames, pinned_->timestampMs, &FlightFrame::timestampMs);
        if (listed != frames.end())
            pick(static_cast<int>(listed - frames.begin()));
        else if (pinned_->timestampMs >= windowStartMs) {
            // The copy has no position in the list, so activeIndex stays empty. A pin exactly at
            // the window's start still counts as inside.
            result.shownFrame = *pinned_;
            result.hasActiveFrame = true;
        }
    }
    if (!result.hasActiveFrame) {
        // Also reached with a pin that has left the window, so hovering works again while isPinned
        // remains true.
        if (isBelow(hoveredIndex_, frames.size()))
            pick(*hoveredIndex_);
        else if (isBelow(stickyHoverIndex_, frames.size()))
            pick(*stickyHoverIndex_);
    }
    if (!result.hasActiveFrame)
        result.shownFrame = frames.back();
    result.isLiveDefault = !result.hasActiveFrame;
    return result;
}

}
