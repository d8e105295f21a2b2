#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace orvantis::AdministratorPrompt
{

// What the prompt's child reported: its exit status (the signal number when a signal ended it) and its
// whole error output.
struct Outcome {
    int exitStatus = 0;
    std::string standardError;
};

// Runs `pkexec --disable-internal-agent PROGRAM ARGS…` and waits for it to exit, for as long as the
// authorisation prompt stays open. Standard input is inherited, standard output goes to the null device.
// The error output is drained while waiting: reading it only after the exit could leave the child
// blocked on a full pipe. The error value is the text of a start failure. A stop request ends the child
// (SIGTERM by its pid), which then reports as a dismissed prompt would. Without a token of its own it
// takes the current background job's.
std::expected<Outcome, std::string> run(const std::vector<std::string>& programAndArguments, std::stop_token stop = {});

// "/usr/bin/pkexec" unless a test has put a stand-in in its place.
std::filesystem::path toolPath();
void setToolPathForTesting(std::filesystem::path path);

}
