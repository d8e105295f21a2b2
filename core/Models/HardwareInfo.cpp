/*
 * Turns readings of a Linux machine into one HardwareInfo and answers questions about its core
 * layout. planLevels first sorts the CPUs into performance levels, or gives up with an empty plan.
 * That plan supplies both the level list and the cluster type of each CPU, and
 * resolveCoreTopologies receives the two together. Missing readings are replaced by fallbacks
 * rather than reported as errors. The query methods work on the stored levels and core entries and
 * read nothing from the system.
 */
#include "core/Models/HardwareInfo.hpp"

#include "core/Platform/HardwareFacts.hpp"
#include "core/Platform/linux/LinuxHardwareReader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

namespace orvantis
{

namespace
{

// The performance levels Linux lets us see, with the cluster type each CPU of a level carries.
struct LevelPlan {
    // Fastest level first; planFromGroups also writes this index into the entry itself.
    std::vector<PerfLevelInfo> levels;
    // Keyed by the cpu number in the facts, not by the position in their list.
    std::map<int, std::string> clusterTypeByCpu;
};

// Names such as i386 and i686 match by shape: four characters, i first and 86 last. A missing
// machine name counts as not x86, so planLevels still tries capacity and frequency for it.
bool isX86(const std::optional<std::string>& machine)
{
    if (!machine) {
        return false;
    }
    return *machine == "x86_64" || *machine == "amd64"
        || (machine->size() == 4 && machine->front() == 'i' && machine->ends_with("86"));
}

// The CPUs of one tier before the tier has a name.
struct LevelGroup {
    std::vector<int> cpus;
    std::uint64_t l2CacheBytes = 0;
};

// names needs at least as many pairs as there are groups, since both are read with the same index.
// The first text of a pair names the level, the second becomes the cluster type of its CPUs.
LevelPlan planFromGroups(
    const std::vector<LevelGroup>& groups, const std::vector<std::pair<const char*, const char*>>& names)
{
    LevelPlan plan;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        plan.levels.push_back({ static_cast<std::int64_t>(i), names[i].first,
            static_cast<std::int64_t>(groups[i].cpus.size()), groups[i].l2CacheBytes });
        for (int cpu : groups[i].cpus) {
            plan.clusterTypeByCpu[cpu] = names[i].second;
        }
    }
    return plan;
}

// Members are collected in the order of facts.cpus, and those without a node there are dropped, so
// a group can come out empty. The L2 size is that of the first member found, or 0 if it has no
// reading.
LevelGroup groupOf(const HardwareFacts& facts, const std::set<int>& members)
{
    LevelGroup group;
    for (const auto& node : facts.cpus) {
        if (members.contains(node.cpu)) {
            if (group.cpus.empty()) {
                group.l2CacheBytes = node.l2CacheBytes.value_or(0);
            }
            group.cpus.push_back(node.cpu);
        }
    }
    return group;
}

// Intel hybrid parts name their core types through the cpu_core and cpu_atom PMUs. Elsewhere (ARM and
// other non-x86 designs) the kernel's capacity, else the top frequency, separates big from little.
// On x86 differing frequencies mark favoured cores of one design, not tiers, so they are not used.
LevelPlan planLevels(const HardwareFacts& facts)
{
    if (facts.hybridCoreCpus && facts.hybridAtomCpus) {
        const auto performance
            = groupOf(facts, std::set<int>(facts.hybridCoreCpus->begin(), facts.hybridCoreCpus->end()));
        const auto efficiency
            = groupOf(facts, std::set<int>(facts.hybridAtomCpus->begin(), facts.hybridAtomCpus->end()));
        // Both types need a CPU in facts.cpus. If, say, no efficiency core is listed, the plan
        // stays empty instead of falling through to capacity or frequency.
        if (!performance.cpus.empty() && !efficiency.cpus.empty()) {
            return planFromGroups(
                { performance, efficiency }, { { "Performance", "P" }, { "Efficiency", "E" } });
        }
        return {};
    }
    if (isX86(facts.machine) || facts.cpus.empty()) {
        return {};
    }
    // One measure has to cover the whole list, because capacities and frequencies cannot be ranked
    // against each other. Capacity wins when both are complete; a single CPU without it moves the
    // choice to frequency.
    const bool byCapacity = std::all_of(
        facts.cpus.begin(), facts.cpus.end(), [](const auto& n) { return n.capacity.has_value(); });
    const bool byFrequency = std::all_of(
        facts.cpus.begin(), facts.cpus.end(), [](const auto& n) { return n.maxFrequencyKHz.has_value(); });
    if (!byCapacity && !byFrequency) {
        return {};
    }
    // Descending keys put the fastest group first, which is what lines the groups up with the
    // names below. Capacities 1024, 1024, 446, 446 make two groups: the 1024 pair becomes
    // Performance, the 446 pair Efficiency.
    std::map<std::uint64_t, std::set<int>, std::greater<>> byKey;
    for (const auto& node : facts.cpus) {
        byKey[byCapacity ? *node.capacity : *node.maxFrequencyKHz].insert(node.cpu);
    }
    std::vector<LevelGroup> groups;
    for (const auto& [key, members] : byKey) {
        groups.push_back(groupOf(facts, members));
    }
    if (groups.size() == 2) {
        return planFromGroups(groups, { { "Performance", "P" }, { "Efficiency", "E" } });
    }
    if (groups.size() == 3) {
        return planFromGroups(groups, { { "Super", "S" }, { "Performance", "P" }, { "Efficiency", "E" } });
    }
    // A single group shows no tiers and four or more have no set of names, so both give an empty
    // plan.
    return {};
}

// A primary reading of 0 counts as known and stops the fallback; two missing readings also give 0.
std::uint64_t firstKnown(std::optional<std::uint64_t> primary, std::optional<std::uint64_t> fallback)
{
    return primary.value_or(fallback.value_or(0));
}

}

HardwareInfo::HardwareInfo(std::string cpuBrand, std::int64_t logicalCores, std::int64_t physicalCores,
    std::uint64_t totalMemoryBytes, std::vector<PerfLevelInfo> perfLevels,
    std::vector<CoreTopologyEntry> coreTopologies, std::uint64_t l1InstructionCacheBytes,
    std::uint64_t l1DataCacheBytes, std::uint64_t l2CacheBytes, std::string architecture, Instant bootTime)
    : cpuBrand(std::move(cpuBrand))
    , logicalCores(logicalCores)
    , physicalCores(physicalCores)
    , totalMemoryBytes(totalMemoryBytes)
    , perfLevels(std::move(perfLevels))
    , coreTopologies(std::move(coreTopologies))
    , l1InstructionCacheBytes(l1InstructionCacheBytes)
    , l1DataCacheBytes(l1DataCacheBytes)
    , l2CacheBytes(l2CacheBytes)
    , architecture(std::move(architecture))
    , bootTime(bootTime)
{
}

bool HardwareInfo::hasHeterogeneousCores() const
{
    std::set<CoreTier> tiers;
    for (const auto& entry : coreTopologies) {
        tiers.insert(entry.tier);
    }
    return tiers.size() > 1;
}

bool HardwareInfo::hasSuperTier() const
{
    return std::any_of(perfLevels.begin(), perfLevels.end(), [](const PerfLevelInfo& level) {
        return coreTierFromPerfLevelName(level.name) == CoreTier::superCore;
    });
}

std::map<std::int64_t, CoreTier> HardwareInfo::coreTierMap() const
{
    std::map<std::int64_t, CoreTier> map;
    for (const auto& entry : coreTopologies) {
        map.emplace(entry.id, entry.tier);
    }
    return map;
}

std::optional<CoreTopologyEntry> HardwareInfo::topology(std::int64_t forCore) const
{
    // Hits at once when ids equal positions; the id check sends lists with gaps or another order
    // to the search below. Negative ids are ruled out before the cast, which would turn them into
    // huge indexes.
    if (forCore >= 0 && static_cast<std::size_t>(forCore) < coreTopologies.size()
        && coreTopologies[static_cast<std::size_t>(forCore)].id == forCore) {
        return coreTopologies[static_cast<std::size_t>(forCore)];
    }
    const auto found = std::find_if(coreTopologies.begin(), coreTopologies.end(),
        [forCore](const CoreTopologyEntry& entry) { return entry.id == forCore; });
    return found == coreTopologies.end() ? std::nullopt : std::optional<CoreTopologyEntry>(*found);
}

std::string HardwareInfo::topologySummary(ResolvedLanguage in) const
{
    const std::string_view word = localized(in, "rdzeni", "cores");
    if (perfLevels.empty()) {
        return fmt::format("{} {}", logicalCores, word);
    }
    // Eight logical cores in two levels of four read "8 cores (4 Performance · 4 Efficiency)".
    std::string parts;
    for (const auto& level : perfLevels) {
        if (!parts.empty()) {
            parts += " · ";
        }
        parts += fmt::format("{} {}", level.logicalCount, level.name);
    }
    return fmt::format("{} {} ({})", logicalCores, word, parts);
}

std::vector<DeviceTreeCPUEntry> HardwareInfo::readDeviceTreeCPUs(const HardwareFacts& facts)
{
    const LevelPlan plan = planLevels(facts);
    std::vector<DeviceTreeCPUEntry> entries;
    for (std::size_t position = 0; position < facts.cpus.size(); ++position) {
        const auto& node = facts.cpus[position];
        DeviceTreeCPUEntry entry;
        // Cores are numbered by their position among the online CPUs, as the CPU sampler lists them.
        entry.logicalCPUID = static_cast<std::int64_t>(position);
        // The plan is looked up by cpu number while the entry carries its position: with CPUs 0, 2
        // and 3 listed, CPU 2 is found under 2 but stored as 1. A CPU outside the plan keeps the
        // default cluster type.
        if (const auto type = plan.clusterTypeByCpu.find(node.cpu); type != plan.clusterTypeByCpu.end()) {
            entry.clusterType = type->second;
        }
        // The kernel writes 65535 or -1 when the firmware names no cluster.
        if (node.clusterId && *node.clusterId >= 0 && *node.clusterId != 65535) {
            entry.clusterID = node.clusterId;
        }
        entry.l2CacheBytes = node.l2CacheBytes.value_or(0);
        entries.push_back(entry);
    }
    return entries;
}

HardwareInfo HardwareInfo::detect(const HardwareFacts& facts, Instant now)
{
    const std::string architecture = facts.machine.value_or("unknown");
    std::string brand = facts.cpuinfoBrand.value_or("");
    if (brand.empty()) {
        brand = "Linux CPU (" + architecture + ")";
    }
    // An online list that is present but empty still wins over the cpuinfo count; its 0 is then
    // raised to 1.
    const std::int64_t counted = facts.onlineCpus ? static_cast<std::int64_t>(facts.onlineCpus->size())
                                                  : facts.cpuinfoProcessorCount;
    const std::int64_t logicalCores = std::max<std::int64_t>(counted, 1);
    // Threads of one core share both ids, so distinct pairs count cores: (0,0), (0,0), (0,1),
    // (0,1) gives 2. The package belongs to the key because core ids can repeat between sockets.
    // CPUs lacking either id are skipped, and with no pair at all the logical count is used.
    std::set<std::pair<std::int64_t, std::int64_t>> cores;
    for (const auto& node : facts.cpus) {
        if (node.packageId && node.coreId) {
            cores.emplace(*node.packageId, *node.coreId);
        }
    }
    const std::int64_t physicalCores
        = std::max<std::int64_t>(cores.empty() ? logicalCores : static_cast<std::int64_t>(cores.size()), 1);
    const LevelPlan plan = planLevels(facts);
    // readDeviceTreeCPUs plans again from the same facts, so its cluster types agree with the
    // levels passed beside them.
    auto topologies = resolveCoreTopologies(logicalCores, plan.levels, readDeviceTreeCPUs(facts));
    const Instant bootTime = facts.bootTimeSeconds && *facts.bootTimeSeconds > 0
        ? Instant(std::chrono::seconds(*facts.bootTimeSeconds))
        : now;
    return HardwareInfo(std::move(brand), logicalCores, physicalCores,
        firstKnown(facts.memTotalBytes, facts.physicalMemoryBytes), plan.levels, std::move(topologies),
        firstKnown(facts.firstCpuCaches.l1Instruction, facts.sysconfCaches.l1Instruction),
        firstKnown(facts.firstCpuCaches.l1Data, facts.sysconfCaches.l1Data),
        firstKnown(facts.firstCpuCaches.l2, facts.sysconfCaches.l2), architecture, bootTime);
}

HardwareInfo HardwareInfo::detect()
{
    return detect(readHardwareFacts("/"), std::chrono::system_clock::now());
}

}
