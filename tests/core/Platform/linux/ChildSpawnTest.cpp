/*
 * Starts real child processes to check what they take over from the test process: the soft
 * descriptor limit, open descriptors and signal dispositions. The first test goes through
 * runCapturingOutput and SSHChildProcess, the others call spawnChild directly. Limits and the
 * SIGPIPE disposition belong to the whole process, so the tests put them back after use.
 */
#include "core/Platform/linux/ChildSpawn.hpp"

#include "core/Platform/linux/CapturedCommand.hpp"
#include "core/Remote/SSHChildProcess.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;

// Takes over fd and closes it. The loop ends at end of file, which comes once no process holds the
// write end open any more, so the test must not keep a copy of that end.
std::string readAll(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t count = 0;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

// Waits again when a signal interrupts the call. A child ended by a signal gives -1, which cannot
// be mistaken for an exit status, as those run from 0 to 255.
int exitCodeOf(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sampler raises its own soft limit; ssh, pkexec and the rest must not inherit the raised one.
TEST(ChildSpawnTest, ChildrenGetTheSoftDescriptorLimitFromBeforeTheRaise)
{
    rlimit original {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max != RLIM_INFINITY && original.rlim_max <= 512) {
        GTEST_SKIP() << "the hard descriptor limit leaves no room to raise";
    }
    rlimit lowered = original;
    // 512 serves as a marker: a child that prints it got the limit from before the raise, not the
    // raised one.
    lowered.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const rlimit raised = raiseDescriptorLimit();
    EXPECT_GT(raised.rlim_cur, 512u);

    const auto captured = runCapturingOutput({ "/bin/sh", "-c", "ulimit -Sn" }, 10s);
    ASSERT_TRUE(captured);
    EXPECT_EQ(*captured, "512\n");

    auto started = SSHChildProcess::start({ "/bin/sh", { "-c", "ulimit -Sn" }, std::nullopt });
    ASSERT_TRUE(started);
    // The test owns the pipe ends. Output is read to its end before the exit is awaited, so the
    // child cannot hang on a full pipe.
    auto& [child, pipes] = *started;
    ::close(pipes.error);
    EXPECT_EQ(readAll(pipes.output), "512\n");
    EXPECT_EQ(child->waitForExit(std::chrono::steady_clock::now() + 10s), 0);

    // Starting children must not lower the limit of this process as a side effect.
    rlimit now {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    EXPECT_EQ(now.rlim_cur, raised.rlim_cur);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
}

// Only the three standard streams reach the child, each where it was asked for, with default signal
// dispositions even for a signal this process ignores.
TEST(ChildSpawnTest, ChildHasOnlyItsStreamsAndDefaultSignals)
{
    // Opened without O_CLOEXEC, so a plain fork and exec would hand it on to the child.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 3);
    // An ignored signal stays ignored across exec, unlike one with a handler, so the spawn itself
    // has to reset it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);

    ChildSpawnRequest request;
    // $$ is the shell's own process id, so the descriptor that ls opens for its listing does not
    // show up in the result.
    request.arguments = { "/bin/sh", "-c",
        "read line; echo \"got $line\"; ls /proc/$$/fd | tr '\\n' ' ';"
        " grep '^SigIgn' /proc/$$/status >&2" };
    request.input = ChildSpawnRequest::Stream::pipe;
    request.output = ChildSpawnRequest::Stream::pipe;
    request.error = ChildSpawnRequest::Stream::pipe;
    const auto spawned = spawnChild(request);
    std::signal(SIGPIPE, previous);
    ::close(leaked);
    ASSERT_TRUE(spawned) << spawned.error().message();

    ASSERT_EQ(::write(spawned->input, "hello\n", 6), 6);
    ::close(spawned->input);
    EXPECT_EQ(readAll(spawned->output), "got hello\n0 1 2 ");
    EXPECT_EQ(readAll(spawned->error), "SigIgn:\t0000000000000000\n");
    EXPECT_EQ(exitCodeOf(spawned->pid), 0);
}

TEST(ChildSpawnTest, MissingProgramIsAnErrorAndLeavesNoChild)
{
    ChildSpawnRequest request;
    request.arguments = { "/nonexistent/program" };
    request.output = ChildSpawnRequest::Stream::pipe;
    const auto spawned = spawnChild(request);
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error(), std::errc::no_such_file_or_directory);
    // ECHILD means no child is left at all. A running one would give 0 here and an ended but
    // unreaped one its process id.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // A request without arguments names no program and is refused too.
    ChildSpawnRequest empty;
    EXPECT_FALSE(spawnChild(empty));
}

}
}
