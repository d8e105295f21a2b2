#pragma once

#include <string>
#include <vector>

namespace orvantis::test
{

struct ProgramResult {
    int exitCode = -1; // -1 when it could not be started or did not exit normally
    std::string output;
};

// Runs a program found on PATH with an argument vector (no shell), standard input from /dev/null,
// and returns its exit code and standard output.
ProgramResult runProgram(std::vector<std::string> arguments);

}
