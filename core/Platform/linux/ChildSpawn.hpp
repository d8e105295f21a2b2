#pragma once

#include <expected>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace orvantis
{

// Every child process of the program starts here: an argument vector (no shell), standard streams from
// /dev/null or close-on-exec pipes, no other inherited descriptor, default signal dispositions, an empty
// signal mask and the descriptor limit the program itself was given.
struct ChildSpawnRequest {
    enum class Stream {
        devNull,
        pipe,
    };
    // arguments[0] is the program's path; it is not looked up in $PATH.
    std::vector<std::string> arguments;
    // The whole environment as NAME=value entries; absent inherits this process's one.
    std::optional<std::vector<std::string>> environment;
    Stream input = Stream::devNull;
    Stream output = Stream::devNull;
    Stream error = Stream::devNull;
    // A session of its own, so that it outlives the program's terminal and process group.
    bool newSession = false;
};

// The pid and our ends of the pipes asked for (-1 otherwise); the caller owns them, reaps the pid and
// closes the ends.
struct SpawnedChild {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int error = -1;
};

// The program's error when it cannot be started (a missing program gives ENOENT).
std::expected<SpawnedChild, std::error_code> spawnChild(const ChildSpawnRequest& request);

// Raises this process's soft RLIMIT_NOFILE to the hard one and gives the result. The soft limit seen
// before the first raise is what every spawned child gets back: programs size tables and close loops
// by it, and a browser or ssh has no use for the sampler's descriptors.
rlimit raiseDescriptorLimit();

}
