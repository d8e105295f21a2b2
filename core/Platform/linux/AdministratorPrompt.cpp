#include "core/Platform/linux/AdministratorPrompt.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvantis::AdministratorPrompt
{

namespace
{

std::mutex pathLock;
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
    const auto tool = toolPath();
    std::vector<std::string> arguments { tool.string(), "--disable-internal-agent" };
    arguments.insert(arguments.end(), programAndArguments.begin(), programAndArguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::unexpected(std::string("cannot create a pipe: ") + ::strerrordesc_np(errno));
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = -1;
    const int spawnError = ::posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawnError != 0) {
        ::close(pipeEnds[0]);
        return std::unexpected("cannot start " + tool.string() + ": " + ::strerrordesc_np(spawnError));
    }

    Outcome outcome;
    char buffer[4096];
    {
        // The child is not reaped before this ends, so its pid cannot name another process meanwhile.
        const std::stop_callback end(stop, [child] { ::kill(child, SIGTERM); });
        for (;;) {
            pollfd waiting { pipeEnds[0], POLLIN, 0 };
            if (::poll(&waiting, 1, -1) < 0 && errno == EINTR) {
                continue;
            }
            const ssize_t count = ::read(pipeEnds[0], buffer, sizeof buffer);
            if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            outcome.standardError.append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(pipeEnds[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(
                std::string("cannot wait for ") + tool.string() + ": " + ::strerrordesc_np(errno));
        }
    }
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status)
        : WIFSIGNALED(status)              ? WTERMSIG(status)
                                           : status;
    return outcome;
}

}
