#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// Runs a program (argument vector, no shell) with stdin from /dev/null and stderr discarded,
// and gives its standard output when it exits with status 0 before the deadline. A program
// that overruns is killed. Absent on any failure.
std::optional<std::string> runCapturingOutput(
    const std::vector<std::string>& arguments, std::chrono::milliseconds deadline);

// The first executable file called name in the folders of $PATH; absent when there is none.
std::optional<std::string> findExecutableInPath(const std::string& name);

}
