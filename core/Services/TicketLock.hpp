#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace orvantis {

// A mutual-exclusion lock granted in arrival order. A loop that releases and retakes it between steps
// (a long prune, an index build) lets a waiting caller in at once instead of starving it, which a
// plain mutex does not promise.
class TicketLock {
public:
    void lock()
    {
        std::unique_lock guard(mutex_);
        const std::uint64_t ticket = next_++;
        turn_.wait(guard, [&] { return serving_ == ticket; });
    }

    void unlock()
    {
        {
            std::lock_guard guard(mutex_);
            ++serving_;
        }
        turn_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ = 0;
    std::uint64_t serving_ = 0;
};

}
