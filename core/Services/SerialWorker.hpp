#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvantis {

// One background thread running work items one at a time, in the order they were queued.
class SerialWorker {
public:
    // name: the thread's name (the system keeps 15 bytes); lowerPriority: runs the thread at a higher
    // nice value, for work nobody waits for.
    explicit SerialWorker(std::string name, bool lowerPriority = true);
    // Runs what is still queued, then ends the thread.
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void async(std::function<void()> item);
    // Returns once every item queued before the call has run. Not to be called from a work item.
    void drain();
    const std::string& name() const { return name_; }

private:
    void run(bool lowerPriority);

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> items_;
    std::uint64_t queued_ = 0;
    std::uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}
