#pragma once

#include "app/Views/Components/ChartScrubState.hpp"
#include "app/Views/Memory/MemoryPageModel.hpp"

namespace orvantis {

// The memory chart's view state: the scrub state with the window and mode, which are coupled so that
// the breakdown never stays with a window other than one minute. Every real change of either drops
// pin, hover and sticky.
class MemoryChartState {
public:
    // True when something changed (the pickers emit on every click).
    bool selectWindow(FlightTimeWindow window);
    bool selectMode(MemoryChartMode mode);
    // Another host is shown.
    void hostChanged() { scrub.reset(); }

    FlightTimeWindow window() const { return window_; }
    MemoryChartMode mode() const { return mode_; }
    bool isBreakdownActive() const { return mode_ == MemoryChartMode::breakdown && window_ == FlightTimeWindow::oneMinute; }

    ChartScrubState scrub;

private:
    FlightTimeWindow window_ = FlightTimeWindow::oneMinute;
    MemoryChartMode mode_ = MemoryChartMode::total;
};

}
