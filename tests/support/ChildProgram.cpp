/*
 * Spawns a program, drains its standard output through a pipe and then reaps it. Draining first
 * keeps a child that prints more than the pipe holds from blocking while the parent waits for its
 * exit.
 */
#include "tests/support/ChildProgram.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace orvantis::test
{

ProgramResult runProgram(std::vector<std::string> arguments)
{
    ProgramResult result;
    int output[2];
    if (arguments.empty() || ::pipe2(output, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 stays open across exec, while the O_CLOEXEC originals close. A spare
    // write end left in the child could hold back end of file.
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    char buffer[8192];
    for (;;) {
        // After a failed spawn there is nothing to read, so a count of 0 ends the loop at once.
        const ssize_t got = spawned == 0 ? ::read(output[0], buffer, sizeof buffer) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

}
