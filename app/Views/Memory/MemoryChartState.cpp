/*
 * Keeps window and mode consistent: the breakdown exists only with the one-minute window, so each
 * setter adjusts the other choice, resets scrub, and returns false when nothing changed.
 */
#include "app/Views/Memory/MemoryChartState.hpp"

namespace orvantis {

bool MemoryChartState::selectWindow(FlightTimeWindow window)
{
    if (window == window_)
        return false;
    window_ = window;
    if (window_ != FlightTimeWindow::oneMinute && mode_ == MemoryChartMode::breakdown)
        mode_ = MemoryChartMode::total;
    scrub.reset();
    return true;
}

bool MemoryChartState::selectMode(MemoryChartMode mode)
{
    if (mode == mode_)
        return false;
    mode_ = mode;
    if (mode_ == MemoryChartMode::breakdown && window_ != FlightTimeWindow::oneMinute)
        window_ = FlightTimeWindow::oneMinute;
    scrub.reset();
    return true;
}

}
