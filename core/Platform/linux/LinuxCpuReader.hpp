/*
 * Declares a CPU reader that takes tick counts and load averages from two files, both bound to
 * their paths at construction.
 */
#pragma once

#include "core/Platform/CpuReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <filesystem>

namespace orvantis
{

// /proc/stat cpuN lines and /proc/loadavg below a root folder.
class LinuxCpuReader final : public CpuReader
{
public:
    explicit LinuxCpuReader(std::filesystem::path root = "/");

    std::vector<CpuTicks> readTicks() override;
    std::optional<std::array<double, 3>> readLoadAverages() override;

private:
    // Declared before the files, because their paths are built from it.
    std::filesystem::path root_;
    linux_text::KeptFile stat_;
    linux_text::KeptFile loadAverages_;
};

}
