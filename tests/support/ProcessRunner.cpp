/*
 * Runs a program with the given text on its standard input and returns its exit code and standard
 * output. One poll() loop feeds the input and drains the output, and closing the input pipe tells
 * the child that the text is complete. Both pipe ends are closed before the child is reaped.
 */
#include "tests/support/ProcessRunner.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis::test {

ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& input)
{
    ProgramResult result;
    int toChild[2];
    int fromChild[2];
    if (arguments.empty() || pipe2(toChild, O_CLOEXEC) != 0) {
        return result;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return result;
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(toChild[0], STDIN_FILENO);
        // The copies on descriptors 0 and 1 survive exec while the O_CLOEXEC originals close.
        // Otherwise the child would hold the write end of its own input and never see end of file.
        dup2(fromChild[1], STDOUT_FILENO);
        execvp(argv[0], argv.data());
        // Reached when exec fails; 127 is also what a shell reports for a command it cannot find.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    if (child < 0) {
        close(toChild[1]);
        close(fromChild[0]);
        return result;
    }
    // Writing and reading interleave so neither pipe can fill up and stall both sides.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    if (input.empty()) {
        close(toChild[1]);
        // The value -1 marks the input pipe as closed, which the loop and the cleanup after it
        // both test.
        toChild[1] = -1;
    }
    char buffer[65536];
    bool reading = true;
    while (reading) {
        pollfd fds[2] = { { fromChild[0], POLLIN, 0 }, { toChild[1], POLLOUT, 0 } };
        const int count = toChild[1] >= 0 ? 2 : 1;
        // The limit of 120 seconds applies to one wait without activity, not to the whole run.
        if (poll(fds, count, 120000) <= 0) {
            break;
        }
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t sent = write(toChild[1], input.data() + written, input.size() - written);
            if (sent > 0) {
                written += static_cast<std::size_t>(sent);
            }
            // With SIGPIPE ignored, a child that closed its input early makes write() fail instead
            // of ending this process. Feeding then stops while reading goes on.
            if (sent <= 0 || written == input.size()) {
                close(toChild[1]);
                toChild[1] = -1;
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // A hang-up still calls for a read, because output left in the pipe is delivered
            // before read() returns 0.
            const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
            if (got > 0) {
                result.output.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // An interrupted read is tried again on the next round; end of file and other
                // errors end the loop.
                reading = false;
            }
        }
    }
    if (toChild[1] >= 0) {
        close(toChild[1]);
    }
    close(fromChild[0]);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

}
