/*
 * Declares a disk counter reader whose table path is fixed at construction, while its clock
 * ignores the root.
 */
#pragma once

#include "core/Platform/DiskStatsReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <filesystem>

namespace orvantis
{

// /proc/diskstats below a root folder and the monotonic clock.
class LinuxDiskStatsReader final : public DiskStatsReader
{
public:
    explicit LinuxDiskStatsReader(std::filesystem::path root = "/");

    std::vector<BlockDeviceCounters> readCounters() override;
    std::uint64_t uptimeNanos() override;

private:
    // Must stay ahead of diskstats_, which is initialised from it.
    std::filesystem::path root_;
    linux_text::KeptFile diskstats_;
};

}
