#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvantis
{

// Raw readings of the one DRM card that counts as this machine's GPU. Each optional value is
// present when its sysfs file exists; a file that exists but holds no number reads as 0.
struct DrmGpuCard {
    std::filesystem::path deviceFolder; // <root>/sys/class/drm/cardN/device
    // "AMD Radeon GPU", "Intel Integrated GPU" or "NVIDIA GPU" by the card's PCI vendor
    // (device/vendor 0x1002, 0x8086, 0x10de); absent for any other vendor.
    std::optional<std::string> vendorName;
    std::optional<double> busyPercent; // gpu_busy_percent
    std::optional<std::uint64_t> vramUsedBytes; // mem_info_vram_used
    std::optional<std::uint64_t> vramTotalBytes; // mem_info_vram_total
    std::optional<std::uint64_t> gttUsedBytes; // mem_info_gtt_used
    std::optional<std::uint64_t> gttTotalBytes; // mem_info_gtt_total
    std::optional<double> temperatureRaw; // first hwmon/hwmon*/temp1_input, milli-degrees Celsius

    bool operator==(const DrmGpuCard&) const = default;
};

}
