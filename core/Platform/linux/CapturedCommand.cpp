/*
 * Runs a child with its output on a pipe and collects that output under one deadline, first
 * reading to end of file, then polling for the exit. Both phases measure against the same end
 * point, and an overrun in either kills the child, which is still reaped. A separate helper walks
 * the folders of PATH to find a program's full path, because spawnChild does no such lookup.
 */
#include "core/Platform/linux/CapturedCommand.hpp"

#include "core/Platform/linux/ChildSpawn.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis
{

namespace
{

// Owns one descriptor, so every return path of runCapturingOutput closes the pipe's end. Copying
// is deleted because two owners would close the same number twice.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : fd_(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

// Rounds down and stops at 0: 0.7 ms left gives 0. A negative value would make poll wait without
// limit.
int remainingMilliseconds(std::chrono::steady_clock::time_point end)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}

std::optional<std::string> runCapturingOutput(
    const std::vector<std::string>& arguments, std::chrono::milliseconds deadline)
{
    if (arguments.empty()) {
        return std::nullopt;
    }
    ChildSpawnRequest request;
    request.arguments = arguments;
    request.output = ChildSpawnRequest::Stream::pipe;
    const auto spawned = spawnChild(request);
    if (!spawned) {
        return std::nullopt;
    }
    const pid_t child = spawned->pid;
    FileDescriptor readEnd(spawned->output);

    const auto end = std::chrono::steady_clock::now() + deadline;
    std::string output;
    bool timedOut = false;
    for (;;) {
        pollfd entry { readEnd.get(), POLLIN, 0 };
        const int ready = poll(&entry, 1, remainingMilliseconds(end));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the deadline has passed; a poll error is handled the same way, so the child
        // is not left running.
        if (ready <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t count = read(readEnd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(count));
    }
    // A program may close its output and still run: the wait has the same deadline.
    int status = 0;
    for (;;) {
        // After SIGKILL the wait may block, since the child is about to end; before that, WNOHANG
        // gives 0 while it still runs.
        const pid_t done = waitpid(child, &status, timedOut ? 0 : WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            break;
        }
        if (done == 0 && remainingMilliseconds(end) == 0) {
            timedOut = true;
            kill(child, SIGKILL);
        } else if (done == 0) {
            // Sleeps 5 ms between checks so that the loop does not spin.
            poll(nullptr, 0, 5);
        }
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

std::optional<std::string> findExecutableInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto separator = folders.find(':');
        const auto folder = folders.substr(0, separator);
        // Empty entries are skipped: "/a::/b" tries /a and then /b.
        if (!folder.empty()) {
            std::string candidate = std::string(folder) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (separator == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(separator + 1);
    }
}

}
