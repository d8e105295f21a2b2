#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvantis {

// The kernel's one-letter state of a process (R, S, D, T, Z, X, …), none when it cannot be read.
std::optional<char> readProcessStateLetter(std::int32_t pid, const std::filesystem::path& root = "/");

// A process that has exited but is not reaped yet: it no longer runs, whatever a null signal says.
inline bool isDeadProcessState(std::optional<char> state) { return state == 'Z' || state == 'X'; }

}
