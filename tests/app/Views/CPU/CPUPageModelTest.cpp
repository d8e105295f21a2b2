/*
 * Feeds hand-built core samples, hardware descriptions and snapshots to the CPU page's free
 * functions and compares the returned orders, figures, texts and colours with fixed values. Small
 * helpers build the inputs: a sample goes in with its loads unclamped, and a topology is turned
 * into an index before the filter, average and tooltip functions use it. Most cases probe the
 * edges where a wrong rule would show: NaN, negative and over-100 loads, ties, duplicate or absent
 * topology entries, empty histories and a snapshot that has not arrived. Texts are checked in
 * English and Polish, which differ in the decimal sign as well as in words.
 */
#include "app/Views/CPU/CPUPageModel.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/CoreLoadBarChartView.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvantis {
namespace {

using namespace CPUPageModel;

// User and system pass through unclamped, so the tests can hand over impossible loads. Idle is the
// remainder with a floor of 0: core(3, 130) gets 0 instead of -30, and a NaN user also gives 0
// because std::max keeps its first argument when the comparison is false.
CoreCPUSample core(int id, double user, double system = 0)
{
    return {id, user, system, std::max(0.0, 100 - user - system)};
}

// Keeps the order of the samples, so one comparison against a list checks both which cores were
// kept and how they were sorted.
std::vector<int> ids(const std::vector<CoreCPUSample>& cores)
{
    std::vector<int> result;
    for (const CoreCPUSample& each : cores)
        result.push_back(each.id);
    return result;
}

HardwareInfo hybrid(std::vector<CoreTopologyEntry> entries, std::vector<PerfLevelInfo> levels)
{
    return HardwareInfo("Test", static_cast<std::int64_t>(entries.size()), 4, 1ULL << 30, std::move(levels),
                        std::move(entries), 0, 0, 0, "x86_64", Instant{});
}

TEST(CPUPageTypesTest, RawValuesTitlesAndRoundTrips)
{
    // The raw value is a Polish text whatever the language, while the titles follow the language
    // passed in. Changing a title is therefore harmless to parsing, but changing a raw value
    // breaks whatever was written with the old one.
    EXPECT_EQ(rawValue(CPUMode::allCores), "Wszystkie rdzenie");
    EXPECT_EQ(localizedTitle(CPUMode::overall, ResolvedLanguage::pl), "Ogólny");
    EXPECT_EQ(localizedTitle(CPUMode::overall, ResolvedLanguage::en), "Overall");
    EXPECT_EQ(localizedTitle(CoreSortOrder::tier, ResolvedLanguage::en), "Core Type");
    EXPECT_EQ(localizedTitle(CoreSortOrder::load, ResolvedLanguage::pl), "Obciążenie");
    // Two entries sharing a raw value would fail here, since parsing could give back just one of
    // them.
    for (const CPUMode mode : allCPUModes)
        EXPECT_EQ(fromRawValue<CPUMode>(rawValue(mode)), mode);
    for (const CoreSortOrder order : allCoreSortOrders)
        EXPECT_EQ(fromRawValue<CoreSortOrder>(rawValue(order)), order);
    EXPECT_EQ(fromRawValue<CPUMode>("Split"), std::nullopt) << "the English title is no raw value";
    EXPECT_EQ(fromRawValue<CoreSortOrder>(""), std::nullopt);
}

TEST(CPUPageModelTest, ShownCoresFilterAndOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Core 9 has no topology entry; ids 0–3 performance, 4–5 efficiency, 6 super.
    const HardwareInfo hardware = hybrid(
        {
            {0, CoreTier::performance, "Performance", 0, 0},
            {1, CoreTier::performance, "Performance", 0, 0},
            {2, CoreTier::performance, "Performance", 0, 0},
            {3, CoreTier::performance, "Performance", 0, 0},
            {4, CoreTier::efficiency, "Efficiency", 1, 1},
            {5, CoreTier::efficiency, "Efficiency", 1, 1},
            {6, CoreTier::superCore, "Super", 2, 2},
        },
        {{0, "Performance", 4, 0}, {1, "Efficiency", 2, 0}, {2, "Super", 1, 0}});
    // The filter and the tier order both look cores up by id through this index, not by position
    // in the sample list.
    const TopologyIndex index = topologyIndex(hardware);
    // Snapshot order deliberately not by id.
    const std::vector<CoreCPUSample> cores{core(5, 20), core(9, 99), core(1, 100), core(4, nan),
                                           core(3, 130),  core(6, 10), core(0, 50, 10), core(2, -5)};
    // An empty filter means no filtering. The expected list holds core ids in display order.
    struct Case {
        const char* name;
        std::optional<CoreTier> filter;
        CoreSortOrder order;
        std::vector<int> expected;
    };
    // In the load rows, core 0 counts 50 + 10 = 60, so it falls between core 9 at 99 and core 5 at
    // 20. The coreIndex rows show that this order leaves the snapshot sequence alone instead of
    // sorting by id.
    const Case cases[] = {
        {"no filter keeps the snapshot", std::nullopt, CoreSortOrder::coreIndex, {5, 9, 1, 4, 3, 6, 0, 2}},
        {"a filter drops cores without an entry", CoreTier::performance, CoreSortOrder::coreIndex, {1, 3, 0, 2}},
        {"a filter nothing matches", CoreTier::standard, CoreSortOrder::coreIndex, {}},
        {"tier order: no entry ranks standard, then by id", std::nullopt, CoreSortOrder::tier, {6, 0, 1, 2, 3, 4, 5, 9}},
        // 100 and 130 tie at 100 in snapshot order; NaN and -5 tie at 0 in snapshot order.
        {"load order", std::nullopt, CoreSortOrder::load, {1, 3, 9, 0, 5, 6, 4, 2}},
        {"filter then load", CoreTier::efficiency, CoreSortOrder::load, {5, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(shownCores(cores, index, c.filter, c.order)), c.expected) << c.name;
}

TEST(CPUPageModelTest, TheTierFilterAppliesOnlyWhereTheStripCanBeShown)
{
    // The chosen filter is passed through or ignored depending on the flag. Ignoring it where no
    // strip can be shown keeps a leftover choice from hiding cores with no button to clear it.
    EXPECT_EQ(effectiveTierFilter(CoreTier::efficiency, true), CoreTier::efficiency);
    EXPECT_EQ(effectiveTierFilter(CoreTier::efficiency, false), std::nullopt);
    EXPECT_EQ(effectiveTierFilter(std::nullopt, true), std::nullopt);
    // Both conditions must hold: the flag must be true and the mode must show single cores. The
    // overall mode hides the strip even when the flag is set.
    EXPECT_TRUE(showsTierStrip(true, CPUMode::heatmap));
    EXPECT_FALSE(showsTierStrip(true, CPUMode::overall));
    EXPECT_FALSE(showsTierStrip(false, CPUMode::split));
}

TEST(CPUPageModelTest, TierAveragesTooltipsAndTheFirstEntryOfAnId)
{
    // The level list is left empty, so the averages below can come from the per-core entries
    // alone. Id 2 appears twice with different tiers to pin down which entry counts.
    const HardwareInfo hardware = hybrid(
        {
            {0, CoreTier::performance, "Performance", 7, 0},
            {1, CoreTier::performance, "Performance", std::nullopt, 0},
            {2, CoreTier::efficiency, "<b>Eff</b>\nicient", 3, 1},
            {2, CoreTier::superCore, "Super", 4, 2},
        },
        {});
    const TopologyIndex index = topologyIndex(hardware);
    // Performance averages (100 + 0) / 2 = 50, so a NaN core still counts in the divisor. Core 5
    // has no entry and adds to no tier.
    const std::vector<CoreCPUSample> cores{core(0, 80, 40), core(1, std::numeric_limits<double>::quiet_NaN()),
                                           core(2, 30, 3), core(5, 90)};
    EXPECT_DOUBLE_EQ(tierAverage(cores, index, CoreTier::performance), 50) << "120 clamps to 100, NaN counts 0";
    EXPECT_DOUBLE_EQ(tierAverage(cores, index, CoreTier::efficiency), 33) << "the first entry of id 2 wins";
    // The sole super entry is the second one for id 2, which loses to the first, so no core
    // matches. The result is 0 and not a division by zero.
    EXPECT_DOUBLE_EQ(tierAverage(cores, index, CoreTier::superCore), 0);
    EXPECT_DOUBLE_EQ(tierAverage({}, index, CoreTier::performance), 0);

    // The parts are the entry's own name, the role and the cluster. Here the name and the role
    // happen to be the same word, hence the repetition.
    EXPECT_EQ(coreTooltip(*find(index, 0), false, ResolvedLanguage::en), "Performance · Performance · Cluster 7");
    EXPECT_TRUE(coreTooltip(*find(index, 0), false, ResolvedLanguage::pl).endsWith(" · Klaster 7"));
    // Core 1 has no cluster, so that part is dropped together with its separator: one separator is
    // left instead of two.
    EXPECT_EQ(coreTooltip(*find(index, 1), false, ResolvedLanguage::en).count(QStringLiteral(" · ")), 1);
    // The line break goes but the markup characters stay, so a caller that shows this text as rich
    // text has to escape it.
    const QString hostile = coreTooltip(*find(index, 2), false, ResolvedLanguage::en);
    EXPECT_FALSE(hostile.contains(u'\n'));
    EXPECT_TRUE(hostile.startsWith(QStringLiteral("<b>Eff</b>"))) << "kept as text, escaped where shown";
}

TEST(CPUPageModelTest, InspectorFiguresAndTexts)
{
    // 59 values of 10 and one of 100 add up to 690, and 690 / 60 gives the average of 11.5 checked
    // below, with 100 as the peak.
    std::vector<double> series(59, 10.0);
    series.push_back(100);
    // 70 + 50 = 120 is clamped to 100 for the current load, while the user and system figures keep
    // their own values.
    InspectorStats stats = inspectorStats(core(3, 70, 50), series);
    std::array<Stat, 6> texts = inspectorStatTexts(stats, ResolvedLanguage::en);
    EXPECT_EQ(texts[0].title, "Current");
    EXPECT_EQ(texts[0].value, "100.0%");
    EXPECT_EQ(texts[0].color, Theme::criticalCoral());
    EXPECT_EQ(texts[1].value, "70.0%");
    EXPECT_EQ(texts[2].value, "50.0%");
    EXPECT_EQ(texts[4].value, "11.5%");
    EXPECT_EQ(texts[5].value, "100.0%");
    EXPECT_EQ(stats.samples, 60U);

    // With an empty series the current figure still comes from the sample, and the average and
    // peak fall back to 0 instead of dividing by a count of 0.
    stats = inspectorStats(core(3, 12.5), {});
    texts = inspectorStatTexts(stats, ResolvedLanguage::pl);
    EXPECT_EQ(texts[0].value, "12,5%");
    EXPECT_EQ(texts[4].title, "Średnia (60s)");
    EXPECT_EQ(texts[4].value, "0,0%");
    EXPECT_EQ(texts[5].value, "0,0%");
    // Without a topology entry the subtitle has just the sample count, with no name, role or
    // cluster to put before it.
    EXPECT_EQ(inspectorSubtitle(nullptr, false, 0, ResolvedLanguage::en),
              "Detailed chart and stats from the last 0 samples");
    EXPECT_EQ(inspectorTitle(255, ResolvedLanguage::en), "Core #255 Inspector");
    EXPECT_EQ(inspectorTitle(255, ResolvedLanguage::pl), "Inspektor rdzenia #255");
    const CoreTopologyEntry entry{4, CoreTier::efficiency, "Efficiency", 2, 1};
    EXPECT_EQ(inspectorSubtitle(&entry, false, 42, ResolvedLanguage::pl),
              QStringLiteral("Efficiency · ") + QString::fromUtf8(localizedRole(CoreTier::efficiency, ResolvedLanguage::pl, false).data()) +
                  QStringLiteral(" · Klaster 2 · Ostatnie 42 próbek"));
}

TEST(CPUPageModelTest, TilesAndHeatCells)
{
    test::widgetApp();
    // The null entry stands for a core without topology, which is why the tooltip checked further
    // down is empty.
    const CoreContext english{nullptr, false, ResolvedLanguage::en};
    struct Case {
        double user;
        double system;
        bool selected;
        const char* tile;
        double tint;
        double bar;
    };
    // The tint is 0.02 up to and including 45, 0.08 above it, and 0.16 for a selected tile even at
    // a load of 10. Text, tint and bar use the clamped sum: 70 + 50 shows 100.0% with a full bar,
    // and -20 shows 0.0% with an empty one.
    const Case cases[] = {
        {37.4, 0, false, "37.4%", 0.02, 0.374},
        {45, 0, false, "45.0%", 0.02, 0.45},
        {45.1, 0, false, "45.1%", 0.08, 0.451},
        {10, 0, true, "10.0%", 0.16, 0.10},
        {70, 50, false, "100.0%", 0.08, 1.0},
        {-20, 0, false, "0.0%", 0.02, 0.0},
    };
    for (const Case& c : cases) {
        const CoreTileGrid::Tile tile = gridTile(core(1, c.user, c.system), english, {}, c.selected);
        EXPECT_EQ(tile.value, c.tile);
        EXPECT_DOUBLE_EQ(tile.tintOpacity, c.tint) << c.tile;
        EXPECT_DOUBLE_EQ(tile.barFraction, c.bar) << c.tile;
        EXPECT_EQ(tile.selected, c.selected);
    }
    EXPECT_EQ(gridTile(core(1, 70, 50), english, {}, false).color, Theme::criticalCoral());
    EXPECT_EQ(gridTile(core(2, 37.4), {nullptr, false, ResolvedLanguage::pl}, {}, false).value, "37,4%");
    EXPECT_TRUE(gridTile(core(2, 37.4), english, {}, false).tooltip.isEmpty());

    // A heat cell rounds to whole percent, where a grid tile keeps one decimal: 37.4 becomes 37%.
    const CoreTileGrid::Tile cell = heatCell(core(7, 37.4), english);
    EXPECT_EQ(cell.value, "37%");
    EXPECT_EQ(cell.label, "Core 7");
    EXPECT_EQ(cell.detail, "U 37% · S 0%");
    // The tint starts at 0.06, so an idle cell can still be seen, and 120 ends at 0.38 because the
    // load is clamped first.
    EXPECT_DOUBLE_EQ(heatCell(core(7, 0), english).tintOpacity, 0.06);
    EXPECT_DOUBLE_EQ(heatCell(core(7, 120), english).tintOpacity, 0.38);
    // User and system are clamped and rounded separately: -4 becomes 0 and 12.6 becomes 13.
    EXPECT_EQ(heatCell({7, -4, 12.6, 90}, english).detail, "U 0% · S 13%");

    // An index past the end or below zero gives an empty series, so a core without history needs
    // no check by the caller.
    const std::vector<std::vector<double>> history{{1, 2}, {3}};
    EXPECT_EQ(coreSeries(history, 1), std::vector<double>{3});
    EXPECT_TRUE(coreSeries(history, 2).empty());
    EXPECT_TRUE(coreSeries(history, -1).empty());
}

TEST(CPUPageModelTest, MetricTilesBeforeTheFirstSampleAndWithOne)
{
    // 16 is the logical and 8 the physical count, which the tile shows as 8 / 16. The cache sizes
    // of 32768 and 49152 bytes read as 32 KB and 48 KB, and the L2 size of 0 is shown as a word,
    // not as 0 KB.
    HardwareInfo hardware("X", 16, 8, 1ULL << 30, {}, {}, 32768, 49152, 0, "x86_64", Instant{});
    struct Case {
        ResolvedLanguage language;
        std::array<const char*, 9> values;
    };
    const Case empty[] = {
        {ResolvedLanguage::en,
         {"0.0%", "0.0%", "0.0%", "100.0%", "0.00 / 0.00 / 0.00", "0 / 0", "8 / 16", "32 KB / 48 KB", "Unified"}},
        {ResolvedLanguage::pl,
         {"0,0%", "0,0%", "0,0%", "100,0%", "0,00 / 0,00 / 0,00", "0 / 0", "8 / 16", "32 KB / 48 KB", "Zunifikowana"}},
    };
    for (const Case& c : empty) {
        // Without a snapshot the idle tile reads 100, not 0, so that it agrees with a total of 0.
        const auto tiles = metricTiles(std::nullopt, 0, 0, hardware, c.language);
        for (std::size_t i = 0; i < tiles.size(); ++i)
            EXPECT_EQ(tiles[i].value, QString::fromUtf8(c.values[i])) << i;
    }
    EXPECT_EQ(metricTiles(std::nullopt, 0, 0, hardware, ResolvedLanguage::pl)[6].title, "Rdzenie fizyczne / log.");
    CPUSnapshot cpu;
    cpu.totalPercent = 12.34;
    cpu.idlePercent = 87.66;
    cpu.loadAverageOne = 1.234;
    cpu.loadAverageFive = 0.5;
    cpu.loadAverageFifteen = 10;
    // 1280 KB is exactly 1.25 MB, a tie at one decimal, so this value tells rounding to even apart
    // from rounding up.
    hardware.l2CacheBytes = 1280 * 1024;
    const auto tiles = metricTiles(cpu, 412, 2301, hardware, ResolvedLanguage::en);
    EXPECT_EQ(tiles[0].value, "12.3%");
    EXPECT_EQ(tiles[3].value, "87.7%");
    EXPECT_EQ(tiles[4].value, "1.23 / 0.50 / 10.00");
    EXPECT_EQ(tiles[5].value, "412 / 2301");
    EXPECT_EQ(tiles[8].value, "1.2 MB") << "1.25 rounds to even";
}

TEST(CPUPageModelTest, ProcessFiguresFollowTheScaleUnclamped)
{
    ProcessEntry entry;
    // The flag picks which of the two stored figures is shown. The raw one may pass 100 and is not
    // clamped, and the colour follows the figure shown, so one process can be coral on one scale
    // and calm on the other.
    entry.cpuPercentRaw = 200;
    entry.cpuPercentNormalized = 25;
    EXPECT_EQ(processFigure(entry, false, ResolvedLanguage::en).text, "200.0%");
    EXPECT_EQ(processFigure(entry, false, ResolvedLanguage::en).color, Theme::criticalCoral());
    EXPECT_EQ(processFigure(entry, true, ResolvedLanguage::en).text, "25.0%");
    EXPECT_EQ(processFigure(entry, true, ResolvedLanguage::en).color, Theme::cpuUser());
}

TEST(CPUPageModelTest, HeaderAndChartTexts)
{
    // The first argument is the number of recorded frames. Both an absent count and a count of 0
    // fall back to the live sample text with 42; once there are frames, their count replaces the
    // 42.
    EXPECT_EQ(chartSubtitle(std::nullopt, FlightTimeWindow::oneMinute, 42, ResolvedLanguage::en),
              "Last 42 real-time samples");
    EXPECT_EQ(chartSubtitle(0, FlightTimeWindow::oneMinute, 42, ResolvedLanguage::pl),
              "Okno 42 próbek w czasie rzeczywistym");
    EXPECT_EQ(chartSubtitle(57, FlightTimeWindow::fifteenMinutes, 42, ResolvedLanguage::en),
              "Window 15m · 57 frames (click chart to pin snapshot)");
    EXPECT_EQ(chartSubtitle(57, FlightTimeWindow::oneHour, 42, ResolvedLanguage::pl),
              "Okno 1h · 57 ramek (kliknij wykres, aby przypiąć migawkę)");
    EXPECT_EQ(readout(37.44, std::nullopt, ResolvedLanguage::pl), "Obciążenie: 37,4%");
    // Just the start is compared, because the rest is the formatted time of the timestamp.
    EXPECT_TRUE(readout(37.44, 1'700'000'000'000, ResolvedLanguage::en).startsWith("Load: 37.4% · "));

    // A snapshot without a CPU average gives no text at all, so the header can leave the
    // temperature out instead of showing 0.
    ThermalSnapshot thermal;
    EXPECT_EQ(temperatureText(thermal, ResolvedLanguage::en), std::nullopt);
    thermal.cpuAverageCelsius = 64.6;
    EXPECT_EQ(temperatureText(thermal, ResolvedLanguage::en), QStringLiteral("65 °C"));
    CPUSnapshot cpu;
    cpu.totalPercent = 70;
    cpu.userPercent = 60;
    cpu.systemPercent = 10;
    const LoadFigures figures = loadFigures(cpu, ResolvedLanguage::pl);
    EXPECT_EQ(figures.total, "70,0%");
    EXPECT_EQ(figures.user, "Użytkownik 60,0%");
    EXPECT_EQ(figures.system, "System 10,0%");
    // Built from fractions because QColor compares its stored channels exactly, and a colour made
    // from 8-bit values could differ slightly.
    EXPECT_EQ(figures.totalColor, QColor::fromRgbF(0.98f, 0.50f, 0.22f));
    EXPECT_EQ(loadFigures(std::nullopt, ResolvedLanguage::en).total, "0.0%");
    EXPECT_EQ(sortButtonText(CoreSortOrder::load, ResolvedLanguage::pl), "Sortuj: Obciążenie");
    EXPECT_EQ(allTiersTitle(16, ResolvedLanguage::en), "All (16)");
    EXPECT_EQ(gridTitle(0, ResolvedLanguage::en), "Per-Core Logical Utilization (0)");
}

TEST(CPUPageModelTest, BarLabelsThinOutUntilTheyFit)
{
    // The first argument is the slot width per bar and the second the label width. For 4 and 26,
    // seven slots give 28 px, too little for label and gap, while eight give 32.
    EXPECT_EQ(CoreLoadBarChartView::labelStep(40, 20), 1U);
    EXPECT_EQ(CoreLoadBarChartView::labelStep(10, 20), 3U) << "20 + gap needs three 10 px slots";
    EXPECT_EQ(CoreLoadBarChartView::labelStep(4, 26), 8U);
    // A chart without width yet has slots of 0; the step falls back to 1 instead of dividing by
    // it.
    EXPECT_EQ(CoreLoadBarChartView::labelStep(0, 20), 1U);
}

}
}
