/*
 * Keeps a damaged file under a new name in the same folder, by moving or copying it, and logs the
 * outcome. Both ways get their target from asideName() and report failure as an empty result, not
 * as an exception from the file operation.
 */
#include "core/Services/SetAside.hpp"

#include "core/Services/ProgramLog.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace orvantis {

namespace {

// A free name: two set-asides in one millisecond get a counter.
std::filesystem::path asideName(const std::filesystem::path& file)
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    auto candidate = file;
    candidate += fmt::format(".bad-{}", now);
    for (int number = 2;; ++number) {
        std::error_code error;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
            return candidate;
        }
        // Restarts from the original name because += appends: after ".bad-1700000000000" comes
        // ".bad-1700000000000-2", not a chain of suffixes.
        candidate = file;
        candidate += fmt::format(".bad-{}-{}", now, number);
    }
}

}

std::optional<std::filesystem::path> setAsideWithTimestamp(const std::filesystem::path& file)
{
    const auto aside = asideName(file);
    // rename replaces an existing target file, which is why a free name is looked up first.
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        logLine(fmt::format("could not set aside {}: {}", file.string(), std::strerror(errno)));
        return std::nullopt;
    }
    logLine(fmt::format("set aside {} as {}", file.string(), aside.string()));
    return aside;
}

std::optional<std::filesystem::path> copyAsideWithTimestamp(const std::filesystem::path& file)
{
    const auto aside = asideName(file);
    std::error_code error;
    // copy_file refuses anything but a regular file and never overwrites.
    if (!std::filesystem::copy_file(file, aside, std::filesystem::copy_options::none, error)) {
        logLine(fmt::format("could not copy aside {}: {}", file.string(), error.message()));
        return std::nullopt;
    }
    logLine(fmt::format("copied {} aside as {}", file.string(), aside.string()));
    return aside;
}

}
