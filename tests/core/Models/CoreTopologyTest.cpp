/*
 * Checks how HardwareInfo assigns a tier, a level and a cluster to each CPU, and the names and
 * ranks of the tiers themselves. resolveCoreTopologies gets the CPU count, the performance levels
 * and the device tree nodes. When the groups of nodes fit the levels in size, groups and levels
 * are paired; otherwise the levels take consecutive ranges of CPUs, the last level first. Cluster
 * ids come from the nodes in both cases. The tests squeeze the result into one badge per CPU, so
 * the order of letters is the order of CPU ids.
 */
#include "core/Models/HardwareInfo.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace
{

// Level 0 is the fast one. The two levels add up to ten CPUs, which matches the ten nodes built
// below.
const PerfLevelInfo performance8 { 0, "Performance", 8, 16777216 };
const PerfLevelInfo efficiency2 { 1, "Efficiency", 2, 4194304 };

DeviceTreeCPUEntry node(std::int64_t id, std::optional<std::string> type, std::optional<std::int64_t> cluster,
    std::uint64_t l2 = 0)
{
    return { id, std::move(type), cluster, l2 };
}

// Tier of each CPU as one string of badges ("EEPPPPPPPP"), "-" for standard.
std::string badges(const std::vector<CoreTopologyEntry>& entries)
{
    std::string text;
    for (const auto& entry : entries) {
        // The standard tier's own badge is empty; without the dash, later letters would no longer
        // line up with their CPU ids.
        text += entry.tier == CoreTier::standard ? "-" : std::string(shortBadge(entry.tier));
    }
    return text;
}

std::vector<DeviceTreeCPUEntry> twoEfficiencyThenPerformanceNodes()
{
    std::vector<DeviceTreeCPUEntry> nodes { node(0, "E", 0), node(1, "E", 0) };
    for (std::int64_t id = 2; id < 10; ++id) {
        // The eight P nodes lie in two clusters, ids 2 to 5 in cluster 1 and 6 to 9 in cluster 2.
        // They fit the level of eight only when grouped by type, not by cluster.
        nodes.push_back(node(id, "P", id < 6 ? 1 : 2));
    }
    return nodes;
}

}

TEST(CoreTier, TableOfNamesBadgesAndRoles)
{
    struct Row {
        CoreTier tier;
        const char *word, *badge, *name, *symbol;
    };
    const Row rows[] = {
        { CoreTier::superCore, "superCore", "S", "Super", "bolt.fill" },
        { CoreTier::performance, "performance", "P", "Performance", "speedometer" },
        { CoreTier::efficiency, "efficiency", "E", "Efficiency", "leaf.fill" },
        { CoreTier::standard, "standard", "", "Standard", "cpu" },
    };
    // The row number doubles as the expected rank and as the position in allCoreTiers, so the rows
    // have to stay in rank order.
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(allCoreTiers[i], rows[i].tier);
        EXPECT_EQ(rank(rows[i].tier), static_cast<int>(i));
        EXPECT_EQ(rawValue(rows[i].tier), rows[i].word);
        EXPECT_EQ(fromRawValue<CoreTier>(rows[i].word), rows[i].tier);
        EXPECT_EQ(shortBadge(rows[i].tier), rows[i].badge);
        EXPECT_EQ(displayName(rows[i].tier), rows[i].name);
        EXPECT_EQ(symbolName(rows[i].tier), rows[i].symbol);
    }
    // The stored word is lower case, so the display name is not accepted in its place.
    EXPECT_EQ(fromRawValue<CoreTier>("Performance"), std::nullopt);
    // The flag adds the lower-power note to the performance role in either language.
    EXPECT_EQ(localizedRole(CoreTier::performance, ResolvedLanguage::en, true), "Performance (lower power)");
    EXPECT_EQ(localizedRole(CoreTier::performance, ResolvedLanguage::en, false), "Performance");
    EXPECT_EQ(localizedRole(CoreTier::performance, ResolvedLanguage::pl, true),
        "Wydajnościowe (niższe zużycie energii)");
    EXPECT_EQ(localizedRole(CoreTier::performance, ResolvedLanguage::pl, false), "Wydajnościowe");
    EXPECT_EQ(localizedRole(CoreTier::superCore, ResolvedLanguage::pl, false), "Najwyższa wydajność");
    EXPECT_EQ(localizedRole(CoreTier::efficiency, ResolvedLanguage::en, false), "Energy-saving");
    EXPECT_EQ(localizedRole(CoreTier::standard, ResolvedLanguage::pl, false), "Standardowe");
}

// Parts of the name are matched in any letter case, and the order settles names that fit more than
// one tier: "Super Performance" is super, and "efficient performers" is efficiency. A name that
// fits none is standard.
TEST(CoreTier, FromPerfLevelNameChecksSuperThenEfficiencyThenPerformance)
{
    const std::pair<const char*, CoreTier> cases[] = {
        { "", CoreTier::standard },
        { "Poziom 3", CoreTier::standard },
        { "EFFICIENCY", CoreTier::efficiency },
        { "Super Performance", CoreTier::superCore },
        { "efficient performers", CoreTier::efficiency },
        { "Performance", CoreTier::performance },
    };
    for (const auto& [name, tier] : cases) {
        EXPECT_EQ(coreTierFromPerfLevelName(name), tier) << name;
    }
}

TEST(CoreTopologyResolution, ClusterTypesPairWithLevelsAndKeepClusterIds)
{
    // The efficiency level is passed first on purpose: the results must carry each level's own
    // index, not its position in the list.
    const auto result = HardwareInfo::resolveCoreTopologies(
        10, { efficiency2, performance8 }, twoEfficiencyThenPerformanceNodes());
    // Fatal on failure, because the checks below index up to CPU 9.
    ASSERT_EQ(result.size(), 10U);
    EXPECT_EQ(badges(result), "EEPPPPPPPP");
    EXPECT_EQ(result[0].perfLevelIndex, 1);
    EXPECT_EQ(result[0].clusterID, 0);
    EXPECT_EQ(result[2].perfLevelIndex, 0);
    EXPECT_EQ(result[2].tierName, "Performance");
    EXPECT_EQ(result[5].clusterID, 1);
    EXPECT_EQ(result[9].clusterID, 2);
}

TEST(CoreTopologyResolution, FallsBackToRangesFromTheLastLevel)
{
    // No nodes: the efficiency level, visited first, takes CPUs 0-1.
    auto result = HardwareInfo::resolveCoreTopologies(10, { performance8, efficiency2 }, {});
    EXPECT_EQ(badges(result), "EEPPPPPPPP");
    EXPECT_FALSE(result[3].clusterID.has_value());

    // Three efficiency nodes against a level of two: ranges, cluster ids still by CPU id.
    auto nodes = twoEfficiencyThenPerformanceNodes();
    // This makes three E and seven P nodes against levels of two and eight. The types are then set
    // aside, so CPU 2 comes out as P although its node says E.
    nodes[2].clusterType = "E";
    result = HardwareInfo::resolveCoreTopologies(10, { performance8, efficiency2 }, nodes);
    EXPECT_EQ(badges(result), "EEPPPPPPPP");
    EXPECT_EQ(result[2].clusterID, 1);

    // Node count differs from the CPU count.
    nodes = twoEfficiencyThenPerformanceNodes();
    // Nine nodes remain for ten CPUs. CPU 9 still gets its tier from the ranges but has no node to
    // take a cluster id from.
    nodes.pop_back();
    result = HardwareInfo::resolveCoreTopologies(10, { performance8, efficiency2 }, nodes);
    EXPECT_EQ(badges(result), "EEPPPPPPPP");
    EXPECT_FALSE(result[9].clusterID.has_value());

    // Levels adding up to more than the CPUs stop at the last CPU; fewer leave standard CPUs.
    EXPECT_EQ(badges(HardwareInfo::resolveCoreTopologies(4, { performance8, efficiency2 }, {})), "EEPP");
    // The levels claim ten of the twelve CPUs, so 10 and 11 are left without a level index.
    result = HardwareInfo::resolveCoreTopologies(12, { performance8, efficiency2 }, {});
    EXPECT_EQ(badges(result), "EEPPPPPPPP--");
    EXPECT_EQ(result[11].tierName, "Standard");
    EXPECT_FALSE(result[11].perfLevelIndex.has_value());
}

TEST(CoreTopologyResolution, GroupOrderByTypeRankThenL2ThenHighestId)
{
    // Without types the larger L2 pairs with level 0.
    std::vector<DeviceTreeCPUEntry> nodes;
    // With type and cluster absent, L2 size is what tells the two slow CPUs from the eight fast
    // ones.
    for (std::int64_t id = 0; id < 10; ++id) {
        nodes.push_back(node(id, std::nullopt, std::nullopt, id < 2 ? 4194304 : 16777216));
    }
    EXPECT_EQ(
        badges(HardwareInfo::resolveCoreTopologies(10, { performance8, efficiency2 }, nodes)), "EEPPPPPPPP");

    // "p " is read as P; M ranks between P and E.
    const std::vector<DeviceTreeCPUEntry> typed { node(0, "e", 0), node(1, "M", 1), node(2, "p ", 2) };
    // Each level holds one CPU, so pairing in rank order gives CPU 2 (P) the Super level, CPU 1
    // (M) Performance and CPU 0 (e) Efficiency. The badge follows the level's name, not the node's
    // type, hence "EPS".
    const std::vector<PerfLevelInfo> three { { 0, "Super", 1, 0 }, { 1, "Performance", 1, 0 },
        { 2, "Efficiency", 1, 0 } };
    EXPECT_EQ(badges(HardwareInfo::resolveCoreTopologies(3, three, typed)), "EPS");

    // Two unknown types with equal L2: the group holding the higher CPU id comes first.
    const std::vector<DeviceTreeCPUEntry> unknown { node(0, "X", 0), node(1, "Y", 1) };
    // The group of CPU 1 goes first and takes level 0, so CPU 1 becomes P and CPU 0 is left with
    // E.
    const std::vector<PerfLevelInfo> two { { 0, "Performance", 1, 0 }, { 1, "Efficiency", 1, 0 } };
    EXPECT_EQ(badges(HardwareInfo::resolveCoreTopologies(2, two, unknown)), "EP");
}

TEST(CoreTopologyResolution, ZeroOrOneLevel)
{
    // These nodes carry no type, so a tier in the results can only come from the levels. With no
    // level the CPUs are standard but keep their cluster ids; a single level of two covers both.
    const std::vector<DeviceTreeCPUEntry> nodes { node(0, std::nullopt, 7), node(1, std::nullopt, 8) };
    auto result = HardwareInfo::resolveCoreTopologies(2, {}, nodes);
    EXPECT_EQ(result[1], (CoreTopologyEntry { 1, CoreTier::standard, "Standard", 8, std::nullopt }));
    result = HardwareInfo::resolveCoreTopologies(2, { { 0, "Performance", 2, 0 } }, nodes);
    EXPECT_EQ(result[0], (CoreTopologyEntry { 0, CoreTier::performance, "Performance", 7, 0 }));
    // A CPU count of zero or less gives an empty result, even when levels and nodes are present.
    EXPECT_TRUE(HardwareInfo::resolveCoreTopologies(0, { performance8 }, nodes).empty());
    EXPECT_TRUE(HardwareInfo::resolveCoreTopologies(-3, {}, {}).empty());
}
