#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/CoreTopology.hpp"
#include "core/Models/Instant.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

struct HardwareFacts;

// The static description of one machine. Built whole by detection (or by the remote INIT parser).
struct HardwareInfo {
    HardwareInfo(std::string cpuBrand, std::int64_t logicalCores, std::int64_t physicalCores,
        std::uint64_t totalMemoryBytes, std::vector<PerfLevelInfo> perfLevels,
        std::vector<CoreTopologyEntry> coreTopologies, std::uint64_t l1InstructionCacheBytes,
        std::uint64_t l1DataCacheBytes, std::uint64_t l2CacheBytes, std::string architecture,
        Instant bootTime);

    std::string cpuBrand;
    std::int64_t logicalCores;
    std::int64_t physicalCores;
    std::uint64_t totalMemoryBytes;
    std::vector<PerfLevelInfo> perfLevels;
    std::vector<CoreTopologyEntry> coreTopologies;
    std::uint64_t l1InstructionCacheBytes;
    std::uint64_t l1DataCacheBytes;
    std::uint64_t l2CacheBytes;
    std::string architecture;
    Instant bootTime;

    bool hasHeterogeneousCores() const;
    bool hasSuperTier() const;
    // Assumes unique ids; with a repeated id the first entry wins.
    std::map<std::int64_t, CoreTier> coreTierMap() const;
    std::optional<CoreTopologyEntry> topology(std::int64_t forCore) const;
    std::string topologySummary(ResolvedLanguage in) const;
    std::string topologySummary() const { return topologySummary(ResolvedLanguage::pl); }

    bool operator==(const HardwareInfo&) const = default;

    // This machine, read once per process by the caller; never fails.
    static HardwareInfo detect();
    // The same derivation from recorded readings; now stands in for an unknown boot time.
    static HardwareInfo detect(const HardwareFacts& facts, Instant now);
    // One CPU description per online CPU, numbered by position, with the cluster type of its level.
    static std::vector<DeviceTreeCPUEntry> readDeviceTreeCPUs(const HardwareFacts& facts);
    static std::vector<CoreTopologyEntry> resolveCoreTopologies(std::int64_t logicalCores,
        std::vector<PerfLevelInfo> perfLevels, const std::vector<DeviceTreeCPUEntry>& deviceTreeCPUs);
};

}
