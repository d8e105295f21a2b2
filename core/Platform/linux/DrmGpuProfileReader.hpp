#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvantis {

// The GPU of the system profile as the remote agent finds it on a Linux host: of
// <root>/sys/class/drm/card[0-9] in name order, the first whose device folder has a readable
// gpu_busy_percent or mem_info_vram_total. Named by that card's PCI vendor ("AMD Radeon GPU",
// "Intel Integrated GPU", "NVIDIA GPU"), else "Linux GPU". Absent when no card qualifies (most
// laptop i915s and virtual display adapters have neither file).
std::optional<std::string> readDrmGpuProfileName(const std::filesystem::path& root = "/");

}
