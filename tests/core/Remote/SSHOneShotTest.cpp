/*
 * Runs small shell commands in place of ssh to check how a one-shot run ends: by a stop request or
 * by itself. The stalled child records its pid in a file, so the test can wait for its start,
 * request the stop and then confirm that the process is gone.
 */
#include "core/Remote/SSHOneShot.hpp"
#include "core/Services/CurrentJobStop.hpp"

#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace orvantis;
using namespace std::chrono_literals;

namespace
{

// A child that says who it is and then waits as a stalled ssh would.
SSHOneShotRun stalledRun(const test::TemporaryFolder& temp)
{
    SSHOneShotRun run;
    run.program = "/bin/sh";
    // exec replaces the shell with sleep and keeps the pid, so the recorded number is that of the
    // waiting process itself.
    run.arguments = { "-c", "echo $$ > '" + (temp.path() / "pid").string() + "'; exec sleep 300" };
    run.captureError = true;
    return run;
}

pid_t recordedPid(const test::TemporaryFolder& temp)
{
    // Polls for up to about 5 seconds, 500 times 10 ms. A missing or still empty file fails the
    // read and is tried again; 0 means no pid appeared.
    for (int tries = 0; tries < 500; ++tries) {
        std::ifstream in(temp.path() / "pid");
        pid_t pid = 0;
        if (in >> pid && pid > 0) {
            return pid;
        }
        std::this_thread::sleep_for(10ms);
    }
    return 0;
}

bool gone(pid_t pid)
{
    for (int tries = 0; tries < 500; ++tries) {
        // Signal 0 sends nothing and just tests whether the pid exists. A child that has ended but
        // was not waited for still exists, so success also shows that it was reaped.
        if (::kill(pid, 0) != 0) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}

// Quitting must not leave a run to its 30 s deadline, whether the stop comes through the run itself or
// through the background job it runs in.
TEST(SSHOneShot, AStopRequestEndsTheChildAtOnceFromTheRunOrFromTheJob)
{
    for (const bool throughJob : { false, true }) {
        SCOPED_TRACE(throughJob ? "the job's token" : "the run's token");
        test::TemporaryFolder temp;
        std::stop_source stop;
        SSHOneShotRun run = stalledRun(temp);
        if (!throughJob) {
            run.stop = stop.get_token();
        }
        const auto started = std::chrono::steady_clock::now();
        auto outcome = std::async(std::launch::async, [&] {
            // The scope is opened on the thread that makes the call. In the other case it gets an
            // empty token, so each pass proves one route alone.
            const CurrentJobStopScope scope(throughJob ? stop.get_token() : std::stop_token());
            return runSSHOneShot(run);
        });
        const pid_t child = recordedPid(temp);
        ASSERT_GT(child, 0);
        // The run must still be going before the stop, or its end would prove nothing.
        EXPECT_EQ(outcome.wait_for(200ms), std::future_status::timeout);
        stop.request_stop();
        ASSERT_EQ(outcome.wait_for(5s), std::future_status::ready);
        const SSHOneShotOutcome ended = outcome.get();
        EXPECT_TRUE(ended.stopped);
        EXPECT_FALSE(ended.timedOut);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_TRUE(gone(child)) << "the child outlived the stop";
    }
}

TEST(SSHOneShot, WithoutAStopTheRunEndsByItselfAndReportsItsOutput)
{
    SSHOneShotRun run;
    run.program = "/bin/sh";
    run.arguments = { "-c", "echo out; echo err >&2; exit 3" };
    run.captureOutput = true;
    run.captureError = true;
    const SSHOneShotOutcome outcome = runSSHOneShot(run);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_FALSE(outcome.timedOut);
    // The exit status is that of the command itself, and the two streams are kept apart.
    EXPECT_EQ(outcome.exitStatus, 3);
    EXPECT_EQ(outcome.output, "out\n");
    EXPECT_EQ(outcome.errorOutput, "err\n");
}
