#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/RawValue.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis
{

// How fast a logical CPU is meant to be; the order is the rank.
enum class CoreTier { superCore, performance, efficiency, standard };

inline constexpr std::array<CoreTier, 4> allCoreTiers { CoreTier::superCore, CoreTier::performance,
    CoreTier::efficiency, CoreTier::standard };

std::string_view rawValue(CoreTier tier);
template <> std::optional<CoreTier> fromRawValue<CoreTier>(std::string_view word);
int rank(CoreTier tier);
std::string_view shortBadge(CoreTier tier);
std::string_view displayName(CoreTier tier);
std::string_view symbolName(CoreTier tier);
// The performance tier reads as the lower-power one when a super tier sits above it.
std::string_view localizedRole(CoreTier tier, ResolvedLanguage in, bool hasSuperTier);
// "super" beats "efficien" beats "perform", in any case; anything else is standard.
CoreTier coreTierFromPerfLevelName(std::string_view name);

// One CPU performance level as the system numbers it.
struct PerfLevelInfo {
    std::int64_t id = 0;
    std::string name;
    std::int64_t logicalCount = 0;
    std::uint64_t l2CacheBytes = 0;

    CoreTier tier() const { return coreTierFromPerfLevelName(name); }
    bool operator==(const PerfLevelInfo&) const = default;
};

// One logical CPU as the firmware's CPU description gives it.
struct DeviceTreeCPUEntry {
    std::int64_t logicalCPUID = 0;
    std::optional<std::string> clusterType;
    std::optional<std::int64_t> clusterID;
    std::uint64_t l2CacheBytes = 0;

    bool operator==(const DeviceTreeCPUEntry&) const = default;
};

// The resolved tier of one logical CPU.
struct CoreTopologyEntry {
    std::int64_t id = 0;
    CoreTier tier = CoreTier::standard;
    std::string tierName;
    std::optional<std::int64_t> clusterID;
    std::optional<std::int64_t> perfLevelIndex;

    bool operator==(const CoreTopologyEntry&) const = default;
};

}
