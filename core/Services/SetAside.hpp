#pragma once

#include <filesystem>
#include <optional>

namespace orvantis {

// Damaged files are never deleted: they are kept beside their place as "<name>.bad-<epoch ms>" for a
// person to read, and a line in the program's log names the copy.

// Renames the file (of any type) aside; the copy's path, or none when it could not be moved.
std::optional<std::filesystem::path> setAsideWithTimestamp(const std::filesystem::path& file);
// Copies a regular file's bytes aside and leaves the file in place; the copy's path, or none.
std::optional<std::filesystem::path> copyAsideWithTimestamp(const std::filesystem::path& file);

}
