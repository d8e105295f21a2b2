#pragma once

#include "core/Platform/linux/ChildSpawn.hpp"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace orvantis
{

// One ssh child: started with an argument vector (no shell), close-on-exec pipes, and reaped by its own
// pid on a thread of its own, so a terminated child never lingers as a zombie and a signal never
// reaches a reused pid.
class SSHChildProcess
{
public:
    using Stream = ChildSpawnRequest::Stream;
    struct Spec {
        std::string program;
        std::vector<std::string> arguments; // without the program name
        // The whole environment as NAME=value entries; absent inherits this process's one.
        std::optional<std::vector<std::string>> environment;
        Stream input = Stream::devNull;
        Stream output = Stream::pipe;
        Stream error = Stream::pipe;
    };

    // Our ends of the pipes asked for (-1 otherwise); the caller owns and closes them.
    struct Pipes {
        int input = -1;
        int output = -1;
        int error = -1;
    };

    static std::expected<std::pair<std::shared_ptr<SSHChildProcess>, Pipes>, std::error_code> start(
        const Spec& spec);

    ~SSHChildProcess();
    SSHChildProcess(const SSHChildProcess&) = delete;
    SSHChildProcess& operator=(const SSHChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning() const;
    // SIGTERM while the child has not been reaped; otherwise nothing.
    void terminate();
    // The exit status (or the number of the signal that ended it) once it has ended; absent at the deadline.
    std::optional<int> waitForExit(std::chrono::steady_clock::time_point deadline);

private:
    explicit SSHChildProcess(pid_t pid);
    struct State;
    pid_t pid_;
    std::shared_ptr<State> state_;
};

// The environment of this process with each NAME=value of `overrides` set, in order, replacing an
// inherited entry of the same name.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides);

}
