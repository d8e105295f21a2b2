/*
 * Runs queued items on one thread, with a single mutex guarding the queue, the counters and the
 * stop flag. async() wakes the thread through wake_, and run() reports each completed item through
 * finished_, on which drain() waits.
 */
#include "core/Services/SerialWorker.hpp"

#include <algorithm>
#include <cerrno>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace orvantis {

namespace {

// Ten nice steps below the caller: background work yields to the interface.
constexpr int backgroundNiceIncrement = 10;

void lowerThreadPriority()
{
    // On Linux the nice value of PRIO_PROCESS with a thread id is that thread's own.
    const auto thread = static_cast<id_t>(gettid());
    // -1 is a valid nice value, so only errno tells a failure apart.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, thread, std::min(current + backgroundNiceIncrement, 19));
    }
}

}

SerialWorker::SerialWorker(std::string name, bool lowerPriority)
    : name_(std::move(name))
{
    thread_ = std::thread([this, lowerPriority] { run(lowerPriority); });
    pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialWorker::async(std::function<void()> item)
{
    {
        std::lock_guard guard(mutex_);
        items_.push_back(std::move(item));
        ++queued_;
    }
    wake_.notify_one();
}

void SerialWorker::drain()
{
    std::unique_lock guard(mutex_);
    // Taken once, so items queued during the wait do not prolong it.
    const std::uint64_t target = queued_;
    finished_.wait(guard, [&] { return done_ >= target; });
}

void SerialWorker::run(bool lowerPriority)
{
    if (lowerPriority) {
        lowerThreadPriority();
    }
    std::unique_lock guard(mutex_);
    for (;;) {
        wake_.wait(guard, [&] { return stopping_ || !items_.empty(); });
        // Reached with an empty queue only when stopping, so queued items run before the thread
        // ends.
        if (items_.empty()) {
            return;
        }
        auto item = std::move(items_.front());
        items_.pop_front();
        // Unlocked so that an item may itself call async().
        guard.unlock();
        item();
        // Destroys the item's captures before it counts as done, so drain() also waits for their
        // release.
        item = nullptr;
        guard.lock();
        ++done_;
        finished_.notify_all();
    }
}

}
