#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvantis::test
{

struct ProgramResult {
    int exitCode = -1; // -1 when it could not be started, did not exit normally or ran past the deadline
    std::string output;
};

// Runs a program (looked up in PATH) with an argument vector (no shell) and extra environment entries
// ("NAME=value", replacing the test's own entry of that name), stdin from /dev/null, and returns its
// exit code and standard output. Past the deadline, when one is given, the program is killed.
ProgramResult runProgram(const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment = {}, std::optional<int> timeoutSeconds = std::nullopt);

// The standard output of runProgram when the program exits with status 0 within the deadline, else absent.
std::optional<std::string> programOutput(const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment = {}, int timeoutSeconds = 20);

}
