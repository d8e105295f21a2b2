#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis::linux_text
{

// Whole contents of a small kernel file; absent when it cannot be opened or read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Kernel numbers are plain ASCII: these never consult the process locale.
std::optional<std::uint64_t> parseUnsigned(std::string_view text);
std::optional<std::int64_t> parseSigned(std::string_view text);
std::optional<double> parseDouble(std::string_view text);

// A file holding one number, such as a sysfs attribute; absent when unreadable or not a number.
std::optional<std::int64_t> readSigned(const std::filesystem::path& path);
std::optional<std::uint64_t> readUnsigned(const std::filesystem::path& path);

// The text with blanks around it removed; absent when nothing is left.
std::optional<std::string> word(std::string_view text);
// A file holding one word, such as a sysfs attribute; absent when unreadable or blank.
std::optional<std::string> readWord(const std::filesystem::path& path);
// Pieces separated by runs of blanks, tabs or line breaks.
std::vector<std::string_view> splitWhitespace(std::string_view text);
std::vector<std::string_view> splitLines(std::string_view text);

// A path below root for an absolute system path ("/proc/stat" under "/tmp/tree").
std::filesystem::path underRoot(const std::filesystem::path& root, std::string_view absolute);

}
