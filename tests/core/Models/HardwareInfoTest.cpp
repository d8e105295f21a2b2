#include "core/Models/HardwareInfo.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

namespace {

HardwareInfo withTopology(std::int64_t logical, std::vector<PerfLevelInfo> levels, std::vector<CoreTopologyEntry> entries)
{
    return HardwareInfo("CPU", logical, logical, 0, std::move(levels), std::move(entries), 0, 0, 0, "x86_64", Instant {});
}

}

TEST(HardwareInfo, TopologySummaryInBothLanguages)
{
    const auto hybrid = withTopology(10, { { 0, "Performance", 8, 0 }, { 1, "Efficiency", 2, 0 } }, {});
    EXPECT_EQ(hybrid.topologySummary(ResolvedLanguage::en), "10 cores (8 Performance · 2 Efficiency)");
    EXPECT_EQ(hybrid.topologySummary(ResolvedLanguage::pl), "10 rdzeni (8 Performance · 2 Efficiency)");
    EXPECT_EQ(hybrid.topologySummary(), "10 rdzeni (8 Performance · 2 Efficiency)");
    const auto plain = withTopology(8, {}, {});
    EXPECT_EQ(plain.topologySummary(ResolvedLanguage::en), "8 cores");
    EXPECT_EQ(plain.topologySummary(ResolvedLanguage::pl), "8 rdzeni");
}

TEST(HardwareInfo, TopologyLookupByPositionThenScan)
{
    const auto shifted = withTopology(2, {},
        { { 4, CoreTier::standard, "Standard", std::nullopt, std::nullopt },
            { 5, CoreTier::efficiency, "Efficiency", std::nullopt, 1 } });
    EXPECT_EQ(shifted.topology(5)->tier, CoreTier::efficiency);
    EXPECT_EQ(shifted.topology(4)->id, 4);
    EXPECT_FALSE(shifted.topology(0).has_value());
    EXPECT_FALSE(shifted.topology(-1).has_value());
    EXPECT_EQ(shifted.coreTierMap().at(5), CoreTier::efficiency);
}

TEST(HardwareInfo, DerivedTierFlags)
{
    EXPECT_FALSE(withTopology(1, {}, {}).hasHeterogeneousCores());
    EXPECT_FALSE(withTopology(1, {}, {}).hasSuperTier());
    EXPECT_TRUE(withTopology(1, { { 0, "sUpEr", 1, 0 } }, {}).hasSuperTier());
    EXPECT_FALSE(withTopology(1, { { 0, "Performance", 1, 0 } }, {}).hasSuperTier());
    const auto same = withTopology(2, {},
        { { 0, CoreTier::standard, "Standard", {}, {} }, { 1, CoreTier::standard, "Standard", {}, {} } });
    EXPECT_FALSE(same.hasHeterogeneousCores());
    const auto mixed = withTopology(2, {},
        { { 0, CoreTier::performance, "P", {}, 0 }, { 1, CoreTier::efficiency, "E", {}, 1 } });
    EXPECT_TRUE(mixed.hasHeterogeneousCores());
}
