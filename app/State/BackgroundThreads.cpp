#include "app/State/BackgroundThreads.hpp"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace orvantis {

namespace {

struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

class Pool {
public:
    ~Pool()
    {
        std::list<Worker> remaining;
        {
            std::scoped_lock lock(mutex_);
            remaining.swap(workers_);
        }
        // jthread asks each one to stop and joins it.
        remaining.clear();
    }

    std::stop_source start(std::function<void(std::stop_token)> work)
    {
        std::list<Worker> reaped;
        std::scoped_lock lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (it->finished->load()) {
                auto next = std::next(it);
                reaped.splice(reaped.end(), workers_, it);
                it = next;
            } else {
                ++it;
            }
        }
        Worker& worker = workers_.emplace_back();
        worker.thread = std::jthread([work = std::move(work), finished = worker.finished](std::stop_token stop) {
            work(stop);
            finished->store(true);
        });
        return worker.thread.get_stop_source();
    }

private:
    std::mutex mutex_;
    std::list<Worker> workers_;
};

Pool& pool()
{
    static Pool instance;
    return instance;
}

}

std::stop_source runInBackground(std::function<void(std::stop_token)> work)
{
    return pool().start(std::move(work));
}

}
