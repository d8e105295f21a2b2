/*
 * Tests HardwareInfo in two ways: objects built by hand for its summaries, lookups and tier flags,
 * and full detection from recorded system trees. For detection, readHardwareFacts turns a fixture
 * folder into facts and HardwareInfo::detect derives counts, caches, performance levels and core
 * tiers from them. Detection takes the current time as an argument, which keeps results repeatable
 * and makes the boot time fallback testable. tierBadges reduces a machine's tiers to a short
 * string, so that one comparison covers all its cores.
 */
#include "core/Models/HardwareInfo.hpp"

#include "core/Platform/HardwareFacts.hpp"
#include "core/Platform/linux/LinuxHardwareReader.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace
{

// Uses the logical count for both core counts and zeros for the remaining figures, so a test
// depends only on the levels and entries it passes.
HardwareInfo withTopology(
    std::int64_t logical, std::vector<PerfLevelInfo> levels, std::vector<CoreTopologyEntry> entries)
{
    return HardwareInfo(
        "CPU", logical, logical, 0, std::move(levels), std::move(entries), 0, 0, 0, "x86_64", Instant {});
}

}

TEST(HardwareInfo, TopologySummaryInBothLanguages)
{
    const auto hybrid = withTopology(10, { { 0, "Performance", 8, 0 }, { 1, "Efficiency", 2, 0 } }, {});
    EXPECT_EQ(hybrid.topologySummary(ResolvedLanguage::en), "10 cores (8 Performance · 2 Efficiency)");
    EXPECT_EQ(hybrid.topologySummary(ResolvedLanguage::pl), "10 rdzeni (8 Performance · 2 Efficiency)");
    // With no argument the summary is in Polish.
    EXPECT_EQ(hybrid.topologySummary(), "10 rdzeni (8 Performance · 2 Efficiency)");
    // Without performance levels the bracketed part is left out altogether.
    const auto plain = withTopology(8, {}, {});
    EXPECT_EQ(plain.topologySummary(ResolvedLanguage::en), "8 cores");
    EXPECT_EQ(plain.topologySummary(ResolvedLanguage::pl), "8 rdzeni");
}

TEST(HardwareInfo, TopologyLookupByPositionThenScan)
{
    // The ids 4 and 5 sit at positions 0 and 1, so id and position never agree. Looking up 5 goes
    // past the end and has to fall back to a scan, while looking up 0 hits the entry with id 4 and
    // must reject it.
    const auto shifted = withTopology(2, {},
        { { 4, CoreTier::standard, "Standard", std::nullopt, std::nullopt },
            { 5, CoreTier::efficiency, "Efficiency", std::nullopt, 1 } });
    EXPECT_EQ(shifted.topology(5)->tier, CoreTier::efficiency);
    EXPECT_EQ(shifted.topology(4)->id, 4);
    EXPECT_FALSE(shifted.topology(0).has_value());
    // A negative id must be turned away before it is used as a position.
    EXPECT_FALSE(shifted.topology(-1).has_value());
    EXPECT_EQ(shifted.coreTierMap().at(5), CoreTier::efficiency);
}

TEST(HardwareInfo, DerivedTierFlags)
{
    EXPECT_FALSE(withTopology(1, {}, {}).hasHeterogeneousCores());
    EXPECT_FALSE(withTopology(1, {}, {}).hasSuperTier());
    // The level name is matched without regard to case.
    EXPECT_TRUE(withTopology(1, { { 0, "sUpEr", 1, 0 } }, {}).hasSuperTier());
    EXPECT_FALSE(withTopology(1, { { 0, "Performance", 1, 0 } }, {}).hasSuperTier());
    const auto same = withTopology(2, {},
        { { 0, CoreTier::standard, "Standard", {}, {} }, { 1, CoreTier::standard, "Standard", {}, {} } });
    EXPECT_FALSE(same.hasHeterogeneousCores());
    // What counts is a difference in tier between entries; the two standard cores above have none.
    const auto mixed = withTopology(
        2, {}, { { 0, CoreTier::performance, "P", {}, 0 }, { 1, CoreTier::efficiency, "E", {}, 1 } });
    EXPECT_TRUE(mixed.hasHeterogeneousCores());
}

namespace
{

// The default Instant is passed as the current time, so a boot time later than it must have come
// from the fixture and not from the fallback.
HardwareInfo detectFixture(const std::string& name)
{
    return HardwareInfo::detect(readHardwareFacts(test::fixturePath(name)), Instant {});
}

// One character per entry in list order, with a dash for standard cores, so a string such as
// EEEEPPPS also shows which position has which tier.
std::string tierBadges(const HardwareInfo& info)
{
    std::string text;
    for (const auto& entry : info.coreTopologies) {
        text += entry.tier == CoreTier::standard ? "-" : std::string(shortBadge(entry.tier));
    }
    return text;
}

}

TEST(HardwareDetection, HomogeneousVirtualMachine)
{
    const auto info = detectFixture("homogeneous-kvm-vm");
    EXPECT_EQ(info.cpuBrand, "AMD EPYC");
    EXPECT_EQ(info.logicalCores, 8);
    EXPECT_EQ(info.physicalCores, 8);
    EXPECT_EQ(info.architecture, "x86_64");
    EXPECT_TRUE(info.perfLevels.empty());
    EXPECT_EQ(tierBadges(info), "--------");
    EXPECT_FALSE(info.hasHeterogeneousCores());
    // cluster_id 65535 means the firmware named no cluster.
    EXPECT_FALSE(info.coreTopologies[3].clusterID.has_value());
    EXPECT_EQ(info.l1InstructionCacheBytes, 32U * 1024);
    EXPECT_EQ(info.l1DataCacheBytes, 32U * 1024);
    EXPECT_EQ(info.l2CacheBytes, 512U * 1024);
    EXPECT_GT(info.totalMemoryBytes, 0U);
    EXPECT_GT(info.bootTime, Instant {});
    EXPECT_EQ(info.topologySummary(ResolvedLanguage::en), "8 cores");
}

TEST(HardwareDetection, HybridIntelLaptopPutsPerformanceThreadsFirst)
{
    const auto info = detectFixture("hybrid-intel-12th-gen-laptop");
    EXPECT_EQ(info.cpuBrand, "12th Gen Intel(R) Core(TM) i7-1260P");
    EXPECT_EQ(info.logicalCores, 16);
    // Eight performance threads share four cores and the eight efficiency threads have one each: 4
    // + 8 = 12.
    EXPECT_EQ(info.physicalCores, 12);
    EXPECT_EQ(info.totalMemoryBytes, 32539612ULL * 1024);
    ASSERT_EQ(info.perfLevels.size(), 2U);
    // The third figure counts threads, not cores, and the last is the L2 size of that level's
    // cores.
    EXPECT_EQ(info.perfLevels[0], (PerfLevelInfo { 0, "Performance", 8, 1280 * 1024 }));
    EXPECT_EQ(info.perfLevels[1], (PerfLevelInfo { 1, "Efficiency", 8, 2048 * 1024 }));
    // Linux numbers P threads first and the E clusters have the larger L2: the PMU sets decide.
    EXPECT_EQ(tierBadges(info), "PPPPPPPPEEEEEEEE");
    EXPECT_EQ(info.coreTopologies[0].perfLevelIndex, 0);
    EXPECT_EQ(info.coreTopologies[8].perfLevelIndex, 1);
    // CPUs 9 and 12 are both efficiency threads but belong to different clusters. The ids are kept
    // as read, not renumbered from zero.
    EXPECT_EQ(info.coreTopologies[9].clusterID, 32);
    EXPECT_EQ(info.coreTopologies[12].clusterID, 40);
    EXPECT_EQ(info.l1DataCacheBytes, 48U * 1024);
    // On a hybrid machine the single L2 figure is that of the performance level, 1280 KiB,
    // although the efficiency level has the larger one.
    EXPECT_EQ(info.l2CacheBytes, 1280U * 1024);
    EXPECT_EQ(info.bootTime, Instant(std::chrono::seconds(1765951200)));
    // The summary counts the 16 logical cores, not the 12 physical ones, so it agrees with the sum
    // of the levels.
    EXPECT_EQ(info.topologySummary(ResolvedLanguage::en), "16 cores (8 Performance · 8 Efficiency)");
}

TEST(HardwareDetection, ArmBoardWithThreeCapacityGroups)
{
    const auto info = detectFixture("arm-big-little-three-tiers");
    // arm64 cpuinfo names no model: the remote agent's fallback text.
    EXPECT_EQ(info.cpuBrand, "Linux CPU (aarch64)");
    EXPECT_EQ(info.architecture, "aarch64");
    ASSERT_EQ(info.perfLevels.size(), 3U);
    // Levels run from fastest to slowest, the reverse of the CPU numbering here: level 0 is CPU 7
    // alone, and the counts 1 + 3 + 4 add up to the eight cores.
    EXPECT_EQ(info.perfLevels[0], (PerfLevelInfo { 0, "Super", 1, 1024 * 1024 }));
    EXPECT_EQ(info.perfLevels[1], (PerfLevelInfo { 1, "Performance", 3, 512 * 1024 }));
    EXPECT_EQ(info.perfLevels[2], (PerfLevelInfo { 2, "Efficiency", 4, 256 * 1024 }));
    EXPECT_EQ(tierBadges(info), "EEEEPPPS");
    EXPECT_TRUE(info.hasSuperTier());
    EXPECT_EQ(info.coreTopologies[7].tierName, "Super");
    EXPECT_EQ(info.coreTopologies[0].clusterID, 0);
    EXPECT_EQ(
        info.topologySummary(ResolvedLanguage::pl), "8 rdzeni (1 Super · 3 Performance · 4 Efficiency)");
}

TEST(HardwareDetection, DesktopFavouredCoresAreNotTiers)
{
    const auto info = detectFixture("desktop-amdgpu");
    EXPECT_EQ(info.cpuBrand, "AMD Ryzen 7 5800X3D 8-Core Processor");
    EXPECT_EQ(info.logicalCores, 16);
    EXPECT_EQ(info.physicalCores, 8);
    EXPECT_TRUE(info.perfLevels.empty());
    // Each of the 16 threads stays standard, matching the empty level list; two threads per core
    // explain the eight physical cores.
    EXPECT_EQ(tierBadges(info), std::string(16, '-'));
}

TEST(HardwareDetection, CapacityGroupsOnArm)
{
    // Two groups are performance and efficiency; four or more give no levels; frequency stands in for
    // a missing capacity.
    const auto detectWith = [](std::vector<std::uint64_t> keys, bool asCapacity) {
        // The facts are built in memory, with each key's position as its CPU number, so the badge
        // string lines up with the list of keys.
        HardwareFacts facts;
        facts.machine = "aarch64";
        // onlineCpus is optional and must hold a list before the loop appends to it through the
        // arrow operator.
        facts.onlineCpus = std::vector<int> {};
        for (std::size_t i = 0; i < keys.size(); ++i) {
            CpuNodeFacts node;
            node.cpu = static_cast<int>(i);
            (asCapacity ? node.capacity : node.maxFrequencyKHz) = keys[i];
            facts.cpus.push_back(node);
            facts.onlineCpus->push_back(node.cpu);
        }
        return HardwareInfo::detect(facts, Instant {});
    };
    // The higher key is the performance group, whether it is a capacity or a frequency. In the
    // last case all keys are equal, which makes a single group and so no tiers.
    EXPECT_EQ(tierBadges(detectWith({ 400, 400, 1024, 1024 }, true)), "EEPP");
    EXPECT_EQ(tierBadges(detectWith({ 1800000, 2400000 }, false)), "EP");
    EXPECT_EQ(tierBadges(detectWith({ 100, 200, 300, 400 }, true)), "----");
    EXPECT_EQ(tierBadges(detectWith({ 1024, 1024 }, true)), "--");
}

TEST(HardwareDetection, EmptyTreeTakesEveryFallback)
{
    test::TemporaryFolder empty;
    // A time other than the default Instant, so the boot time check below passes only if this
    // value was really used.
    const Instant now = Instant(std::chrono::seconds(1000));
    const auto info = HardwareInfo::detect(readHardwareFacts(empty.path()), now);
    // Detection never reports zero cores: with nothing to read it assumes one CPU and still gives
    // it a topology entry. Memory has no such substitute and stays at 0.
    EXPECT_EQ(info.logicalCores, 1);
    EXPECT_EQ(info.physicalCores, 1);
    EXPECT_EQ(info.bootTime, now);
    EXPECT_EQ(info.totalMemoryBytes, 0U);
    EXPECT_EQ(info.cpuBrand, "Linux CPU (unknown)");
    EXPECT_EQ(info.coreTopologies.size(), 1U);
}
