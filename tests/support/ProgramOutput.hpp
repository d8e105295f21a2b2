#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvantis::test
{

// Runs a program (looked up in PATH) with the given arguments and extra environment entries
// ("NAME=value", added to the test's own environment), stdin from /dev/null. Returns its standard
// output when it exits with status 0 within the deadline, else absent.
std::optional<std::string> programOutput(const std::vector<std::string>& arguments,
    const std::vector<std::string>& environment = {}, int timeoutSeconds = 20);

}
