#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace orvantis {

// The sampling session's time: instants that keep counting while the machine sleeps, and waits that end
// at once when the session is cancelled.
class SessionClock {
public:
    using Duration = std::chrono::nanoseconds;

    virtual ~SessionClock() = default;
    virtual Duration now() = 0;
    // False when the wait ended because `stop` was requested.
    virtual bool sleep(Duration duration, std::stop_token stop) = 0;
};

// CLOCK_BOOTTIME instants; waits on a condition that the stop token wakes.
std::shared_ptr<SessionClock> bootTimeSessionClock();

}
