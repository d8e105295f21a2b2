#pragma once

#include <cstdint>

namespace orvantis
{

// Tells a real press of the hot key from the presses the keyboard's auto-repeat makes while it is held.
// With detectable auto-repeat the server sends press, press, …, release; without it every repeat is a
// release and a press carrying the same time stamp.
class HotKeyRepeatFilter
{
public:
    // True when this press should run the handler.
    bool press(std::uint32_t time)
    {
        const bool repeat = held_ || (releasedOnce_ && time == lastReleaseTime_);
        held_ = true;
        return !repeat;
    }

    void release(std::uint32_t time)
    {
        held_ = false;
        releasedOnce_ = true;
        lastReleaseTime_ = time;
    }

    bool isHeld() const { return held_; }

    void reset() { *this = HotKeyRepeatFilter {}; }

private:
    bool held_ = false;
    bool releasedOnce_ = false;
    std::uint32_t lastReleaseTime_ = 0;
};

}
