/*
 * Assigns a tier to the logical CPUs by combining the system's performance levels with the
 * firmware's CPU entries. With no level or a single one, all CPUs get the same tier. With several,
 * the firmware entries are grouped into clusters and paired with the levels, provided that the
 * number of groups and their sizes agree. Otherwise the CPU numbers are dealt out in contiguous
 * ranges by level size. The result is in ascending CPU order on each of these paths.
 */
#include "core/Models/HardwareInfo.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <cctype>
#include <map>

namespace orvantis
{

namespace
{

// CPUs that share a cluster key. A group is created just before its first entry is added, so
// entries is not empty by the time the groups are sorted.
struct ClusterGroup {
    std::string key;
    std::vector<DeviceTreeCPUEntry> entries;

    // Lower sorts first. Unlisted types and the "L2:" keys share rank 4, which leaves their order
    // to cache size and CPU number.
    int keyRank() const
    {
        static const std::map<std::string, int> ranks { { "T:S", 0 }, { "T:P", 1 }, { "T:M", 2 },
            { "T:E", 3 } };
        const auto found = ranks.find(key);
        return found == ranks.end() ? 4 : found->second;
    }
    std::uint64_t averageL2() const
    {
        std::uint64_t sum = 0;
        for (const auto& entry : entries) {
            sum += entry.l2CacheBytes;
        }
        return sum / std::max<std::uint64_t>(entries.size(), 1);
    }
    // Reads front() unchecked, so the group must hold an entry.
    std::int64_t highestID() const
    {
        std::int64_t highest = entries.front().logicalCPUID;
        for (const auto& entry : entries) {
            highest = std::max(highest, entry.logicalCPUID);
        }
        return highest;
    }
};

// A type of "p" gives "T:P"; a missing or blank one with 4194304 bytes of cache gives
// "L2:4194304". The prefixes keep the two kinds of key apart.
std::string clusterKey(const DeviceTreeCPUEntry& entry)
{
    std::string type(plain_text::trimmed(entry.clusterType.value_or("")));
    std::transform(type.begin(), type.end(), type.begin(),
        [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return type.empty() ? "L2:" + std::to_string(entry.l2CacheBytes) : "T:" + type;
}

CoreTopologyEntry levelEntry(
    std::int64_t id, const PerfLevelInfo& level, std::optional<std::int64_t> clusterID)
{
    return { id, coreTierFromPerfLevelName(level.name), level.name, clusterID, level.id };
}

CoreTopologyEntry standardEntry(std::int64_t id, std::optional<std::int64_t> clusterID)
{
    return { id, CoreTier::standard, "Standard", clusterID, std::nullopt };
}

// Pairs clusters with levels when both describe the same split; absent when they disagree.
std::optional<std::vector<CoreTopologyEntry>> resolveByClusters(
    const std::vector<PerfLevelInfo>& levels, const std::vector<DeviceTreeCPUEntry>& deviceTreeCPUs)
{
    std::vector<ClusterGroup> groups;
    for (const auto& entry : deviceTreeCPUs) {
        const std::string key = clusterKey(entry);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.key == key; });
        if (group == groups.end()) {
            groups.push_back({ key, {} });
            group = std::prev(groups.end());
        }
        group->entries.push_back(entry);
    }
    // Puts the groups in the order of the levels, which the caller has sorted by id, because the
    // two are then paired by index. Between equal ranks the larger average cache goes first, then
    // the higher CPU number.
    std::stable_sort(groups.begin(), groups.end(), [](const ClusterGroup& a, const ClusterGroup& b) {
        if (a.keyRank() != b.keyRank()) {
            return a.keyRank() < b.keyRank();
        }
        if (a.averageL2() != b.averageL2()) {
            return a.averageL2() > b.averageL2();
        }
        return a.highestID() > b.highestID();
    });
    if (groups.size() != levels.size()) {
        return std::nullopt;
    }
    // Groups of 4 and 6 CPUs fit levels that count 4 and 6; against 6 and 4 the pairing is dropped
    // and the caller falls back to ranges.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (static_cast<std::int64_t>(groups[i].entries.size()) != levels[i].logicalCount) {
            return std::nullopt;
        }
    }
    std::vector<CoreTopologyEntry> result;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (const auto& entry : groups[i].entries) {
            result.push_back(levelEntry(entry.logicalCPUID, levels[i], entry.clusterID));
        }
    }
    // The entries were collected group by group, so they are put back into CPU order.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    return result;
}

}

std::vector<CoreTopologyEntry> HardwareInfo::resolveCoreTopologies(std::int64_t logicalCores,
    std::vector<PerfLevelInfo> perfLevels, const std::vector<DeviceTreeCPUEntry>& deviceTreeCPUs)
{
    if (logicalCores < 1) {
        return {};
    }
    std::map<std::int64_t, std::optional<std::int64_t>> clusterByCPU;
    for (const auto& entry : deviceTreeCPUs) {
        // emplace keeps the first entry when a CPU number occurs twice.
        clusterByCPU.emplace(entry.logicalCPUID, entry.clusterID);
    }
    const auto clusterOf = [&](std::int64_t cpu) {
        const auto found = clusterByCPU.find(cpu);
        return found == clusterByCPU.end() ? std::nullopt : found->second;
    };
    std::stable_sort(
        perfLevels.begin(), perfLevels.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

    std::vector<CoreTopologyEntry> result;
    // A single level covers every CPU, whatever its logicalCount says.
    if (perfLevels.size() <= 1) {
        for (std::int64_t cpu = 0; cpu < logicalCores; ++cpu) {
            result.push_back(perfLevels.empty() ? standardEntry(cpu, clusterOf(cpu))
                                                : levelEntry(cpu, perfLevels.front(), clusterOf(cpu)));
        }
        return result;
    }
    // Clusters are tried only when the firmware lists as many CPUs as the system reports.
    if (static_cast<std::int64_t>(deviceTreeCPUs.size()) == logicalCores) {
        if (auto byClusters = resolveByClusters(perfLevels, deviceTreeCPUs)) {
            return *byClusters;
        }
    }
    // Contiguous ranges from the last level on: the system numbers its efficiency CPUs first.
    std::map<std::int64_t, CoreTopologyEntry> assigned;
    std::int64_t start = 0;
    // With 10 cores, level 0 counting 8 and level 1 counting 2, level 1 comes first and takes CPUs
    // 0 and 1, then level 0 takes 2 to 9.
    for (auto level = perfLevels.rbegin(); level != perfLevels.rend(); ++level) {
        const std::int64_t count = std::max<std::int64_t>(level->logicalCount, 0);
        // Comparing the count with the CPUs still left, before adding, keeps a huge count from
        // overflowing start + count.
        const std::int64_t end = count >= logicalCores - start ? logicalCores : start + count;
        for (std::int64_t cpu = start; cpu < end; ++cpu) {
            assigned.emplace(cpu, levelEntry(cpu, *level, clusterOf(cpu)));
        }
        start = std::max(start, end);
    }
    // CPUs beyond the summed counts become standard: with 8 cores and counts of 2 and 4, that is
    // CPUs 6 and 7.
    for (std::int64_t cpu = 0; cpu < logicalCores; ++cpu) {
        const auto found = assigned.find(cpu);
        result.push_back(found != assigned.end() ? found->second : standardEntry(cpu, clusterOf(cpu)));
    }
    return result;
}

}
