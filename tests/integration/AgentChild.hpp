/*
 * Starts a shell as a child process with its three standard streams on pipes, and lets a test talk
 * to it in lines with time limits. Bytes read from the child collect in a buffer from which lines
 * are cut, so a read may bring in more than one line and later calls use up the rest. Error output
 * is gathered separately and without blocking. The child's process id is held until its exit has
 * been collected, which decides whether the destructor still has to kill it.
 */
#pragma once

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvantis::test
{

// A shell running the remote agent on its standard input, as an SSH session runs it: the script
// goes in first, commands follow, and output is read line by line against a deadline.
class AgentChild
{
public:
    // `shell` is the argument vector (such as {"/usr/bin/dash"}); `pathFront` goes before PATH, or
    // replaces it when `onlyPathFront` is set (a host that lacks some tools).
    AgentChild(
        const std::vector<std::string>& shell, const std::string& pathFront, bool onlyPathFront = false)
    {
        // Close-on-exec keeps these descriptors out of other programs the test starts; a stray
        // copy of a write end would hold back the end of file.
        int input[2];
        int output[2];
        int errors[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 do not inherit close-on-exec, so 0, 1 and 2 stay open in the
        // shell while the original pipe ends close.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errors[1], 2);

        std::vector<std::string> environment;
        // PATH is left out because it is added anew below, and two entries would make the lookup
        // ambiguous. LD_PRELOAD is dropped so a library preloaded into the test does not load into
        // the shell.
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            if (!text.starts_with("PATH=") && !text.starts_with("LD_PRELOAD=")) {
                environment.emplace_back(text);
            }
        }
        const char* path = std::getenv("PATH");
        if (onlyPathFront) {
            environment.push_back("PATH=" + pathFront);
        } else {
            // With pathFront "/tmp/fake" and PATH "/usr/bin" this gives "PATH=/tmp/fake:/usr/bin";
            // an empty front adds no colon, since an empty PATH element means the current
            // directory.
            environment.push_back(
                "PATH=" + (pathFront.empty() ? "" : pathFront + ":") + (path ? path : "/usr/bin:/bin"));
        }
        std::vector<char*> argv;
        for (const std::string& word : shell) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        // Pointers are taken after the last push_back, as growing the vector could move the
        // strings.
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        // The shell needs a path, because posix_spawn does not search PATH. It returns an error
        // number instead of setting errno.
        const int status = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop the child's ends: while it held output[1] itself, reading output[0]
        // would not reach end of file after the child ended.
        close(input[0]);
        close(output[1]);
        close(errors[1]);
        if (status != 0) {
            close(input[1]);
            close(output[0]);
            close(errors[0]);
            throw std::runtime_error("cannot start " + shell.front());
        }
        toAgent_ = input[1];
        fromAgent_ = output[0];
        errorsFromAgent_ = errors[0];
        // Lets errorOutput() take what is there and return while the child is still running.
        fcntl(errorsFromAgent_, F_SETFL, O_NONBLOCK);
    }

    ~AgentChild()
    {
        closeInput();
        // After waitForExit() has collected the child, pid_ is -1 and the kill is skipped; the
        // number could by then belong to another process. Otherwise waitpid follows the kill so no
        // zombie remains.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(fromAgent_);
        close(errorsFromAgent_);
    }

    AgentChild(const AgentChild&) = delete;
    AgentChild& operator=(const AgentChild&) = delete;

    pid_t pid() const { return pid_; }

    // Everything in one write call, as a single block on the wire.
    void send(std::string_view text)
    {
        // A pipe may accept part of a large text, so the rest is written in further rounds.
        while (!text.empty()) {
            const ssize_t written = write(toAgent_, text.data(), text.size());
            if (written <= 0) {
                throw std::runtime_error("write to the agent failed");
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    // Gives the shell end of file on its input. The -1 makes a second call, such as the
    // destructor's, do nothing.
    void closeInput()
    {
        if (toAgent_ >= 0) {
            close(toAgent_);
            toAgent_ = -1;
        }
    }

    // The next line, or nothing at the end of output or when the deadline passes.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            // The buffer is looked at before the clock, so a line already received is returned
            // even with a zero timeout.
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd ready { fromAgent_, POLLIN, 0 };
            // A timeout or an interrupted poll goes back to the top, where the deadline decides.
            if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char chunk[65536];
            const ssize_t got = read(fromAgent_, chunk, sizeof chunk);
            // At end of output an unfinished last line stays in the buffer and is not returned.
            if (got <= 0) {
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Lines up to and including `last`; nothing when it does not come in time.
    std::optional<std::vector<std::string>> readUntil(
        std::string_view last, std::chrono::milliseconds timeout)
    {
        // One deadline covers the whole search: each readLine() gets the time left, not the full
        // timeout again. Lines read before a failure are consumed and lost to the caller.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::vector<std::string> lines;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            auto line = readLine(std::max(left, std::chrono::milliseconds(0)));
            if (!line) {
                return std::nullopt;
            }
            lines.push_back(*line);
            if (*line == last) {
                return lines;
            }
        }
    }

    // The exit status once the agent ended (by itself) within the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                // A signal is reported the way shells do it: SIGKILL, number 9, gives 137.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10000);
        }
        return std::nullopt;
    }

    // Returns the error output gathered since the start, not just the new part. Reading stops at
    // end of file or when the non-blocking pipe is empty.
    std::string errorOutput()
    {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(errorsFromAgent_, chunk, sizeof chunk)) > 0) {
            errors_.append(chunk, static_cast<std::size_t>(got));
        }
        return errors_;
    }

private:
    pid_t pid_ = -1;
    int toAgent_ = -1;
    int fromAgent_ = -1;
    int errorsFromAgent_ = -1;
    std::string buffer_;
    std::string errors_;
};

// Output of a command line run through /bin/sh, for reading the machine's own tools.
inline std::string commandOutput(const std::string& command)
{
    // Stays empty if the command cannot be started; its exit status is not reported.
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            output.append(chunk, got);
        }
        pclose(pipe);
    }
    return output;
}

}
