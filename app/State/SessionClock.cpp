/*
 * Supplies one shared clock whose instants include time spent suspended and whose waits a stop
 * token can cut short.
 */
#include "app/State/SessionClock.hpp"

#include <condition_variable>
#include <mutex>
#include <time.h>

namespace orvantis {

namespace {

class BootTimeClock final : public SessionClock {
public:
    Duration now() override
    {
        timespec now {};
        clock_gettime(CLOCK_BOOTTIME, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    // Mutex and condition belong to the call, so several threads can sleep on the shared clock
    // independently. A stop that arrives right at the deadline still gives false.
    bool sleep(Duration duration, std::stop_token stop) override
    {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing else notifies this condition: only the stop request (or the deadline) ends the wait.
        return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
    }
};

}

std::shared_ptr<SessionClock> bootTimeSessionClock()
{
    static const auto clock = std::make_shared<BootTimeClock>();
    return clock;
}

}
