#pragma once

#include <string>
#include <vector>

namespace orvantis::test {

struct ProgramResult {
    // The exit status, or -1 when the program could not be started or did not exit normally.
    int exitCode = -1;
    std::string output;
};

// Runs a program (looked up in PATH) with an argument vector, feeding it input and collecting its standard
// output; standard error passes through to the test's own.
ProgramResult runProgram(const std::vector<std::string>& arguments, const std::string& input = {});

}
