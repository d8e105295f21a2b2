#pragma once

#include "core/Platform/DiskStatsReader.hpp"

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
    std::filesystem::path root_;
};

}
