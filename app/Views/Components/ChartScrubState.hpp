#pragma once

#include "core/Models/FlightFrame.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis {

// The hover, sticky and pin state of a time-travel chart over a list of recorded frames, shared by
// every such chart. Hover and sticky are positions in the latest list. The pin is held by time with a
// copy of the frame, so a pinned spike stays put while the window slides or is thinned anew: the shown
// frame is the listed frame of that time, else the copy while its time is still inside the window;
// once it has left the window the pin is skipped (still shown as pinned) until it is cleared.
//
// The owner feeds the events and starts the release timer itself: every hover end that returns true
// from hover() wants releaseTimerFired() called 0.22 s later (each timer its own, never cancelled).
class ChartScrubState {
public:
    static constexpr int releaseDelayMs = 220;

    struct Resolution {
        // The frame the panel describes: the active one, else the newest; none without frames.
        std::optional<FlightFrame> shownFrame;
        // The active frame's position in the list; none when there is no active frame or it is the
        // pin's copy that the list no longer holds.
        std::optional<int> activeIndex;
        bool hasActiveFrame = false;
        bool isPinned = false;
        bool isLiveDefault = true;
    };

    // The chart reports the index under the pointer (none: the pointer left). True when a release
    // timer is to be started.
    bool hover(std::optional<int> index);
    void releaseTimerFired();
    void enterSnapshot();
    void leaveSnapshot();
    // A single click on the chart over `frames`: pins the hovered frame, or unpins it when it is the
    // pinned one. Without a hovered frame nothing happens.
    void click(const std::vector<FlightFrame>& frames);
    void unpin();
    // A window or host change: pin, hover and sticky are dropped.
    void reset();

    // The active and shown frames over `frames`, a window starting at windowStartMs.
    Resolution resolve(const std::vector<FlightFrame>& frames, std::int64_t windowStartMs) const;

    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    std::optional<int> stickyHoverIndex() const { return stickyHoverIndex_; }
    bool isHoveringSnapshot() const { return isHoveringSnapshot_; }
    bool isPinned() const { return pinned_.has_value(); }
    std::optional<std::int64_t> pinnedTimestampMs() const;

private:
    std::optional<int> hoveredIndex_;
    std::optional<int> stickyHoverIndex_;
    bool isHoveringSnapshot_ = false;
    std::optional<FlightFrame> pinned_;
};

}
