#pragma once

#include "core/Platform/VolumeReader.hpp"

#include <filesystem>
#include <functional>

namespace orvantis
{

// Size figures of one mounted file system.
struct VolumeSpace {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    std::uint64_t deviceId = 0;
};

// /proc/self/mountinfo, labels from /dev/disk/by-label and removable/USB from /sys/dev/block,
// all below a root folder; sizes from statvfs on the mount path itself.
class LinuxVolumeReader final : public VolumeReader
{
public:
    using SpaceQuery = std::function<std::optional<VolumeSpace>(const std::string& mountPath)>;

    explicit LinuxVolumeReader(std::filesystem::path root = "/");
    // spaceQuery stands in for statvfs when the mount table is a recorded one.
    LinuxVolumeReader(std::filesystem::path root, SpaceQuery spaceQuery);

    std::optional<std::vector<MountedVolume>> readVolumes() override;

private:
    std::filesystem::path root_;
    SpaceQuery spaceQuery_;
};

// statvfs and stat of a mount path; absent when either fails.
std::optional<VolumeSpace> querySpace(const std::string& mountPath);

}
