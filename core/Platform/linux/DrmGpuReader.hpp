#pragma once

#include "core/Platform/DrmGpuCard.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvantis
{

// The GPU as the remote agent finds it on a Linux host, so this machine and a remote host agree.
//
// readDrmGpuCard: of <root>/sys/class/drm/card[0-9] in name order, the first whose device folder
// has a readable gpu_busy_percent or mem_info_vram_total file, with the vendor name of that card.
// Cards with neither (most laptop i915s, virtual display adapters) are not a GPU: absent when no
// card qualifies. Reads a handful of small sysfs files; never throws.
std::optional<DrmGpuCard> readDrmGpuCard(const std::filesystem::path& root = "/");

// The GPU name by PCI vendor: of <root>/sys/class/drm/card[0-9] in name order, the first whose
// device/vendor reads 0x1002 ("AMD Radeon GPU"), 0x8086 ("Intel Integrated GPU") or 0x10de
// ("NVIDIA GPU"); other vendors are passed over. Absent when none matches.
std::optional<std::string> readDrmVendorGpuName(const std::filesystem::path& root = "/");

}
