#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// One entry of the mount table with what the system tells about it. Values that cannot be
// read are absent.
struct MountedVolume {
    std::string mountPath;
    std::string fsType;
    std::optional<std::uint64_t> totalBytes; // f_blocks * f_frsize
    std::optional<std::uint64_t> availableBytes; // f_bavail * f_frsize
    std::optional<std::uint64_t>
        deviceId; // st_dev of the mount path: equal for bind mounts of one file system
    std::optional<std::string> label; // file-system label
    std::optional<bool> isInternal; // not removable and not on USB; absent without a block device

    bool operator==(const MountedVolume&) const = default;
};

// The reads the volume list needs.
class VolumeReader
{
public:
    virtual ~VolumeReader() = default;
    // Mount table order; absent when the mount table cannot be read.
    virtual std::optional<std::vector<MountedVolume>> readVolumes() = 0;
};

}
