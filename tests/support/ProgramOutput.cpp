/*
 * Spawns a child program, gathers its standard output through a pipe and reports how it ended.
 * runProgram prepares the file actions, environment and argument arrays, starts the child and
 * reads until end of file or the deadline. It reaps the child only after that, so a child that
 * fills the pipe is not left blocked while the parent waits for its exit. programOutput builds on
 * it and keeps the text only for exit status 0.
 */
#include "tests/support/ProgramOutput.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace orvantis::test
{

ProgramResult runProgram(const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, std::optional<int> timeoutSeconds)
{
    ProgramResult result;
    int pipeEnds[2];
    // O_CLOEXEC keeps the raw pipe ends out of the child; the adddup2 copy on its standard output
    // lacks the flag and survives the exec.
    if (arguments.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);

    // An entry given here replaces the inherited one of the same name.
    const auto overridden = [&](std::string_view inherited) {
        for (const auto& entry : environment) {
            // Keeping the '=' makes the match cover the whole name: "PATH=/x" gives "PATH=", which
            // does not match an inherited "PATHS=...".
            const auto name = entry.substr(0, entry.find('=') + 1);
            if (inherited.starts_with(name)) {
                return true;
            }
        }
        return false;
    };
    std::vector<std::string> envStrings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!overridden(*entry)) {
            envStrings.emplace_back(*entry);
        }
    }
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    // Pointers are taken once the vector is complete, since growing it could move the strings they
    // point into.
    for (auto& entry : envStrings) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go, or read would not see end of file after the child exits.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds.value_or(0));
    bool timedOut = false;
    while (true) {
        int waitMilliseconds = -1;
        if (timeoutSeconds) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                timedOut = true;
                break;
            }
            waitMilliseconds = static_cast<int>(left.count());
        }
        pollfd reader { pipeEnds[0], POLLIN, 0 };
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // afresh.
        if (poll(&reader, 1, waitMilliseconds) <= 0) {
            continue;
        }
        char chunk[8192];
        const ssize_t count = read(pipeEnds[0], chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        result.output.append(chunk, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    if (timedOut) {
        kill(child, SIGKILL);
    }
    int status = 0;
    // This also reaps a killed child. A death by signal leaves exitCode at -1, while the output
    // read so far stays in the result.
    if (waitpid(child, &status, 0) == child && !timedOut && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

std::optional<std::string> programOutput(const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment, int timeoutSeconds)
{
    auto result = runProgram(arguments, environment, timeoutSeconds);
    if (result.exitCode != 0) {
        return std::nullopt;
    }
    return std::move(result.output);
}

}
