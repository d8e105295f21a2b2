#pragma once

#include <cstdint>

namespace orvantis
{

// Tells a real press of the hot key from the presses the keyboard's auto-repeat makes while it is held.
// With detectable auto-repeat the server sends press, press, …, release; without it every repeat is a
// release and a press. The server reads its clock once for each of the two, so on a busy machine the
// press can carry a later time than the release; no hand lets go and presses again that fast.
class HotKeyRepeatFilter
{
public:
    // True when this press should run the handler.
    bool press(std::uint32_t time)
    {
        const bool repeat = held_ || (releasedOnce_ && time - lastReleaseTime_ <= repeatSlackMs);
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
    static constexpr std::uint32_t repeatSlackMs = 30;

    bool held_ = false;
    bool releasedOnce_ = false;
    std::uint32_t lastReleaseTime_ = 0;
};

}
