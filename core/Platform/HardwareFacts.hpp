#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// One online logical CPU as sysfs describes it; each value is absent when its file is missing.
struct CpuNodeFacts {
    int cpu = 0; // the kernel's CPU number
    std::optional<std::int64_t> packageId; // topology/physical_package_id
    std::optional<std::int64_t> coreId; // topology/core_id
    std::optional<std::int64_t> clusterId; // topology/cluster_id as written (65535 or -1 mean none)
    std::optional<std::uint64_t> capacity; // cpu_capacity
    std::optional<std::uint64_t> maxFrequencyKHz; // cpufreq/cpuinfo_max_freq
    std::optional<std::uint64_t> l2CacheBytes; // the level-2 entry of cache/index*

    bool operator==(const CpuNodeFacts&) const = default;
};

struct CacheSizes {
    std::optional<std::uint64_t> l1Instruction;
    std::optional<std::uint64_t> l1Data;
    std::optional<std::uint64_t> l2;

    bool operator==(const CacheSizes&) const = default;
};

// Raw readings the hardware detection works from.
struct HardwareFacts {
    // The text after the first "model name", "Hardware" or "Processor" line of /proc/cpuinfo, as the
    // remote agent takes it; absent when no such line exists.
    std::optional<std::string> cpuinfoBrand;
    std::int64_t cpuinfoProcessorCount = 0; // "processor" lines of /proc/cpuinfo
    std::optional<std::vector<int>> onlineCpus; // /sys/devices/system/cpu/online
    std::vector<CpuNodeFacts> cpus; // one per online CPU, in CPU order
    std::optional<std::vector<int>> hybridCoreCpus; // /sys/devices/cpu_core/cpus
    std::optional<std::vector<int>> hybridAtomCpus; // /sys/devices/cpu_atom/cpus
    CacheSizes firstCpuCaches; // /sys/devices/system/cpu/cpu0/cache/index*
    CacheSizes sysconfCaches; // sysconf, read only for the live machine
    std::optional<std::uint64_t> memTotalBytes; // MemTotal of /proc/meminfo
    std::optional<std::uint64_t> physicalMemoryBytes; // sysconf pages, read only for the live machine
    std::optional<std::int64_t> bootTimeSeconds; // btime of /proc/stat
    std::optional<std::string> machine; // uname's machine

    bool operator==(const HardwareFacts&) const = default;
};

}
