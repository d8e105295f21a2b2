#pragma once

#include "core/Platform/SystemProfileFacts.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis
{

// statvfs of root itself, and the label of the device that <root>/proc/self/mountinfo mounts at "/"
// (matched among <root>/dev/disk/by-label by device name, through the mount source or the
// <root>/sys/dev/block/MAJ:MIN entry). Absent when statvfs fails.
std::optional<RootVolumeFacts> readRootVolume(const std::filesystem::path& root = "/");

// A by-label link name with udev's \xNN escapes decoded ("Fedora\x20Root" → "Fedora Root").
std::string decodeLabel(std::string_view escaped);

}
