/*
 * Checks that a worker runs queued items one by one, in order, and that both drain and the
 * destructor wait for them. The items write to locals by reference, so a drain or the end of the
 * worker's scope has to come before those locals are read.
 */
#include "core/Services/SerialWorker.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <pthread.h>
#include <vector>

using namespace orvantis;

TEST(SerialWorker, RunsItemsOneAtATimeInQueueOrderFromManyThreads)
{
    std::vector<std::pair<int, int>> seen; // written only by the worker
    std::atomic<int> running = 0;
    std::atomic<int> overlaps = 0;
    {
        SerialWorker worker("serial-test");
        std::vector<std::thread> producers;
        for (int producer = 0; producer < 4; ++producer) {
            producers.emplace_back([&, producer] {
                for (int i = 0; i < 200; ++i) {
                    worker.async([&, producer, i] {
                        // Finds 0 unless another item is still between its two counter updates.
                        if (running.fetch_add(1) != 0) {
                            ++overlaps;
                        }
                        seen.emplace_back(producer, i);
                        running.fetch_sub(1);
                    });
                }
            });
        }
        for (auto& producer : producers) {
            producer.join();
        }
        // The producers are joined first, so all 4 x 200 items are queued before the wait begins.
        worker.drain();
        EXPECT_EQ(seen.size(), 800u);
    }
    EXPECT_EQ(overlaps.load(), 0);
    // Each producer's items ran in the order it queued them.
    std::vector<int> next(4, 0);
    for (auto [producer, i] : seen) {
        EXPECT_EQ(i, next[static_cast<std::size_t>(producer)]++);
    }
}

TEST(SerialWorker, DrainWaitsAndTheDestructorRunsWhatIsLeft)
{
    std::atomic<int> done = 0;
    {
        SerialWorker worker("serial-test");
        worker.async([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++done;
        });
        worker.drain();
        EXPECT_EQ(done.load(), 1);
        for (int i = 0; i < 20; ++i) {
            // These items need about 40 ms in all, far longer than queueing them takes; 1 + 20 =
            // 21 shows that the destructor ran the rest.
            worker.async([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++done;
            });
        }
    }
    EXPECT_EQ(done.load(), 21);
}

TEST(SerialWorker, ThreadCarriesItsName)
{
    SerialWorker worker("flightrecorder-and-more");
    char name[32] = {};
    worker.async([&] { pthread_getname_np(pthread_self(), name, sizeof name); });
    worker.drain();
    // Linux limits a thread name to 15 characters and a NUL, so the 23-character name is cut after
    // its first hyphen.
    EXPECT_STREQ(name, "flightrecorder-");
}
