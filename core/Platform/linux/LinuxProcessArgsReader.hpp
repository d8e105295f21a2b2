/*
 * Declares a reader that stores only its root folder, so each query builds its path anew and sees
 * the process as it is at that moment.
 */
#pragma once

#include "core/Platform/ProcessArgsReader.hpp"

#include <filesystem>

namespace orvantis {

// Reads /proc/PID/cwd, cmdline, exe and environ below a root folder.
class LinuxProcessArgsReader final : public ProcessArgsReader {
public:
    explicit LinuxProcessArgsReader(std::filesystem::path root = "/");

    std::string workingDirectory(std::int32_t pid) override;
    std::vector<std::uint8_t> argumentsAndEnvironment(std::int32_t pid) override;

private:
    std::filesystem::path processFolder(std::int32_t pid) const;
    std::filesystem::path root_;
};

}
