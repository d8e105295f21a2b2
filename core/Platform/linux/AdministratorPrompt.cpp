/*
 * Starts pkexec with a program as a child process, gathers the child's error output until end of
 * file, then reaps it and returns both results as an Outcome. The tool's path is one process-wide
 * value behind a mutex, so each run works on its own copy. Reading comes before waiting, and a
 * stop request can signal the child only during the reading.
 */
#include "core/Platform/linux/AdministratorPrompt.hpp"

#include "core/Services/CurrentJobStop.hpp"

#include "core/Platform/linux/ChildSpawn.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis::AdministratorPrompt
{

namespace
{

std::mutex pathLock;
// Callers must hold pathLock for as long as they use the returned reference.
std::filesystem::path& configuredPath()
{
    static std::filesystem::path path = "/usr/bin/pkexec";
    return path;
}

}

std::filesystem::path toolPath()
{
    std::lock_guard guard(pathLock);
    return configuredPath();
}

void setToolPathForTesting(std::filesystem::path path)
{
    std::lock_guard guard(pathLock);
    configuredPath() = std::move(path);
}

std::expected<Outcome, std::string> run(const std::vector<std::string>& programAndArguments, std::stop_token stop)
{
    // A token without a stop state, such as the default argument, can never fire, so the current
    // job's token takes its place.
    if (!stop.stop_possible()) {
        stop = currentJobStopToken();
    }
    const auto tool = toolPath();
    std::vector<std::string> arguments { tool.string(), "--disable-internal-agent" };
    arguments.insert(arguments.end(), programAndArguments.begin(), programAndArguments.end());
    ChildSpawnRequest request;
    request.arguments = std::move(arguments);
    request.error = ChildSpawnRequest::Stream::pipe;
    const auto spawned = spawnChild(request);
    if (!spawned) {
        return std::unexpected(
            "cannot start " + tool.string() + ": " + ::strerrordesc_np(spawned.error().value()));
    }
    const pid_t child = spawned->pid;
    const int errorOutput = spawned->error;

    Outcome outcome;
    char buffer[4096];
    {
        // The child is not reaped before this ends, so its pid cannot name another process meanwhile.
        const std::stop_callback end(stop, [child] { ::kill(child, SIGTERM); });
        for (;;) {
            pollfd waiting { errorOutput, POLLIN, 0 };
            if (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
                continue;
            }
            const ssize_t count = ::read(errorOutput, buffer, sizeof buffer);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // Zero means that every write end of the pipe is closed; a read error not retried
            // above ends the loop too.
            if (count <= 0) {
                break;
            }
            outcome.standardError.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(errorOutput);

    int status = 0;
    // A signal may interrupt the wait; without the retry the child would stay unreaped.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(
                std::string("cannot wait for ") + tool.string() + ": " + ::strerrordesc_np(errno));
        }
    }
    // A normal exit with 126 gives 126; a child ended by SIGTERM gives 15.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status)
        : WIFSIGNALED(status)              ? WTERMSIG(status)
                                           : status;
    return outcome;
}

}
