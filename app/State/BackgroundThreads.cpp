#include "app/State/BackgroundThreads.hpp"

#include "core/Services/CurrentJobStop.hpp"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
        std::scoped_lock lock(mutex_);
        // A finished thread has nothing left to run: it is let go rather than joined, so the caller (often
        // the main thread) never waits here.
        std::erase_if(workers_, [](Worker& worker) {
            if (!worker.finished->load()) {
                return false;
            }
            worker.thread.detach();
            return true;
        });
        Worker& worker = workers_.emplace_back();
        worker.thread = std::jthread([work = std::move(work), finished = worker.finished](std::stop_token stop) mutable {
            {
                const CurrentJobStopScope scope(stop);
                work(stop);
            }
            // What the work held (a backend, say) is released before the thread counts as finished.
            work = nullptr;
            finished->store(true);
        });
        return worker.thread.get_stop_source();
    }

    bool stopAll(std::chrono::milliseconds bound)
    {
        std::vector<std::shared_ptr<std::atomic<bool>>> pending;
        {
            std::scoped_lock lock(mutex_);
            for (Worker& worker : workers_) {
                worker.thread.request_stop();
                pending.push_back(worker.finished);
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (const auto& finished : pending) {
            while (!finished->load()) {
                if (std::chrono::steady_clock::now() >= deadline) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return true;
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

bool stopBackgroundWork(std::chrono::milliseconds bound)
{
    return pool().stopAll(bound);
}

}
