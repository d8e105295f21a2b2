#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvantis
{

// One short ssh run with its standard input from /dev/null, both outputs drained while it runs (a
// command that writes more than a pipe holds cannot stall), and an overall deadline after which the
// child is terminated. A stop request ends the child at once; without a token the current background
// job's counts.
struct SSHOneShotRun {
    std::string program;
    std::vector<std::string> arguments;
    std::optional<std::vector<std::string>> environment;
    bool captureOutput = false; // else the standard output goes to /dev/null
    bool captureError = false; // else the error output goes to /dev/null
    std::chrono::steady_clock::duration deadline = std::chrono::seconds(30);
    std::stop_token stop;
};

struct SSHOneShotOutcome {
    std::optional<std::string> startError; // set when the child could not be started
    bool timedOut = false;
    bool stopped = false; // ended by a stop request
    int exitStatus = -1;
    std::string output;
    std::string errorOutput;
};

SSHOneShotOutcome runSSHOneShot(const SSHOneShotRun& run);

}
