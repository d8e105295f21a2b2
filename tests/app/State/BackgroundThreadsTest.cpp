#include "app/State/BackgroundThreads.hpp"
#include "core/Remote/SSHOneShot.hpp"
#include "core/Services/CurrentJobStop.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace orvantis;
using namespace std::chrono_literals;

// Quit asks every job to stop: a job waiting on a child it started deep inside (an ssh run that has not
// answered) ends with it, so quit need not give up on it.
TEST(BackgroundThreads, StoppingTheJobsEndsTheChildrenTheyWaitOn)
{
    std::atomic<bool> sawItsToken = false;
    std::atomic<bool> stopped = false;
    runInBackground([&](std::stop_token stop) {
        sawItsToken = currentJobStopToken() == stop;
        SSHOneShotRun run;
        run.program = "/bin/sh";
        run.arguments = { "-c", "exec sleep 300" };
        run.captureError = true;
        const SSHOneShotOutcome outcome = runSSHOneShot(run);
        stopped = outcome.stopped;
    });
    std::this_thread::sleep_for(300ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(stopBackgroundWork(5s));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(sawItsToken);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(currentJobStopToken().stop_possible()) << "outside a job there is nothing to stop";
}
