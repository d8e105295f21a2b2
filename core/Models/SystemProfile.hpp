#pragma once

#include "core/Localization/AppLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

struct SystemIdentityFacts;
struct RootVolumeFacts;
struct PowerSupplyFacts;
struct DrmGpuCard;

struct GPUInfo {
    GPUInfo(std::string name, std::optional<std::int64_t> coreCount, bool hasUnifiedMemory,
        std::uint64_t recommendedMaxWorkingSetBytes, bool supportsRayTracing);

    std::string name;
    std::optional<std::int64_t> coreCount;
    bool hasUnifiedMemory;
    std::uint64_t recommendedMaxWorkingSetBytes;
    bool supportsRayTracing;

    bool operator==(const GPUInfo&) const = default;
};

struct StorageVolumeInfo {
    StorageVolumeInfo(
        std::string name, std::uint64_t totalBytes, std::uint64_t availableBytes, std::uint64_t usedBytes);

    std::string name;
    std::uint64_t totalBytes;
    std::uint64_t availableBytes;
    std::uint64_t usedBytes;

    double usedPercent() const;
    bool operator==(const StorageVolumeInfo&) const = default;
};

struct BatteryInfo {
    BatteryInfo(std::int64_t percent, bool isCharging, bool isPluggedIn,
        std::optional<std::int64_t> cycleCount, std::optional<std::int64_t> healthPercent,
        std::optional<std::int64_t> timeRemainingMinutes);

    std::int64_t percent;
    bool isCharging;
    bool isPluggedIn;
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> healthPercent;
    std::optional<std::int64_t> timeRemainingMinutes;

    bool operator==(const BatteryInfo&) const = default;
};

// The system around the hardware. Collected whole each time; never cached.
struct SystemProfile {
    SystemProfile(std::string computerName, std::string modelIdentifier,
        std::optional<std::string> productName, std::optional<std::string> targetType, std::string osVersion,
        std::string osBuild, std::string kernelVersion, std::uint64_t pageSizeBytes,
        std::optional<GPUInfo> gpu, std::optional<StorageVolumeInfo> storage,
        std::optional<BatteryInfo> battery);

    std::string computerName;
    std::string modelIdentifier;
    std::optional<std::string> productName;
    std::optional<std::string> targetType;
    std::string osVersion;
    std::string osBuild;
    std::string kernelVersion;
    std::uint64_t pageSizeBytes;
    std::optional<GPUInfo> gpu;
    std::optional<StorageVolumeInfo> storage;
    std::optional<BatteryInfo> battery;

    bool operator==(const SystemProfile&) const = default;

    // This machine; blocking (reads sysfs and statvfs), so callers other than start-up run it off the
    // main thread. Never fails.
    static SystemProfile collect();
    // The same derivation from recorded readings.
    // gpu is the DRM card that counts as this machine's GPU, absent without one; without it a card
    // that reports no statistics is still named by its vendor (drmVendorName), as the remote agent does.
    static SystemProfile collect(const SystemIdentityFacts& identity, const std::optional<DrmGpuCard>& gpu,
        const std::optional<RootVolumeFacts>& rootVolume, const std::vector<PowerSupplyFacts>& powerSupplies,
        const std::optional<std::string>& drmVendorName = std::nullopt);

    static std::optional<StorageVolumeInfo> collectStorageInfo(
        const std::optional<RootVolumeFacts>& rootVolume);
    static std::optional<BatteryInfo> collectBatteryInfo(const std::vector<PowerSupplyFacts>& powerSupplies);

    // The model of a machine that names none (a virtual machine, an empty DMI table).
    static constexpr const char* fallbackModelIdentifier = "Computer";
    // The model as shown: the fallback in the shown language, any other model as reported.
    std::string localizedModelIdentifier(ResolvedLanguage language) const;
};

}
