/*
 * Checks how one table cell is laid out, filled, coloured and worded, without creating a table.
 * The cell functions turn raw readings into ratios, colours and texts, and the row delegate's
 * static functions turn a section rectangle into the places where things are drawn. Most cases sit
 * on or next to a threshold, because the figure shown is rounded while colour decisions use the
 * raw value. Missing or nonsensical input, such as NaN, negative CPU or zero total memory, must
 * still give a ratio within 0 to 1 or a dash.
 */
#include "app/Design/Theme.hpp"
#include "app/Views/Processes/ProcessRowDelegate.hpp"
#include "app/Views/Processes/ProcessTableCells.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvantis {
namespace {

namespace Cells = ProcessTableCells;
using ResolvedLanguage::en;
using ResolvedLanguage::pl;

// Each level indents by 18 points, up to 6 levels or 108 points. With content starting at 100,
// depth 3 puts the icon at 100 + 54 + 28 = 182, and depths 6 and 9 both at 236. At depth 0 the gap
// after the indent is missing too, which gives 122. A flat row starts its icon at 100 whatever its
// depth, even a negative one.
TEST(ProcessTableCells, IndentStopsAtSixLevelsAndFlatRowsHaveNoDisclosureSlot)
{
    const QRectF content(100, 0, 400, 38);
    struct Case {
        int depth;
        ProcessDisplayMode mode;
        double iconLeft;
        bool hasDisclosure;
    };
    // Indent, then 6 points, then the 16-point disclosure slot and 6 more before the icon.
    const Case cases[] = {
        {0, ProcessDisplayMode::tree, 100 + 16 + 6, true},
        {3, ProcessDisplayMode::tree, 100 + 54 + 6 + 16 + 6, true},
        {6, ProcessDisplayMode::smartGroups, 100 + 108 + 6 + 16 + 6, true},
        {9, ProcessDisplayMode::tree, 100 + 108 + 6 + 16 + 6, true},
        {0, ProcessDisplayMode::flat, 100, false},
        {-2, ProcessDisplayMode::flat, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const auto layout = ProcessRowDelegate::nameLayout(content, c.depth, c.mode);
        EXPECT_DOUBLE_EQ(layout.icon.left(), c.iconLeft);
        EXPECT_EQ(!layout.disclosure.isEmpty(), c.hasDisclosure);
        EXPECT_DOUBLE_EQ(layout.textLeft, layout.icon.right() + 6);
    }
    EXPECT_DOUBLE_EQ(Cells::indentWidth(3), 54);
    EXPECT_DOUBLE_EQ(Cells::indentWidth(9), 108);
}

// The flag selects the scale: false fills the bar at 200, so 100 gives 0.5 and 250 is clamped to
// 1; true fills it at 100. Negative and NaN readings give an empty bar. Colour follows the
// percentage instead of the ratio and turns amber at exactly 35.
TEST(ProcessTableCells, CpuBarFillsByScaleAndColoursByTheFigureShown)
{
    EXPECT_DOUBLE_EQ(Cells::cpuRatio(100, false), 0.5);
    EXPECT_DOUBLE_EQ(Cells::cpuRatio(250, false), 1.0);
    EXPECT_DOUBLE_EQ(Cells::cpuRatio(100, true), 1.0);
    EXPECT_DOUBLE_EQ(Cells::cpuRatio(-3, true), 0.0);
    EXPECT_DOUBLE_EQ(Cells::cpuRatio(std::numeric_limits<double>::quiet_NaN(), false), 0.0);
    // 1.2 cores on the raw scale: coral while the bar is only 60 % full.
    EXPECT_EQ(Cells::cpuColor(120), Theme::criticalCoral());
    EXPECT_DOUBLE_EQ(Cells::cpuRatio(120, false), 0.6);
    EXPECT_EQ(Cells::cpuColor(250), Theme::criticalCoral());
    EXPECT_EQ(Cells::cpuColor(34.9), Theme::cpuUser());
    EXPECT_EQ(Cells::cpuColor(35), Theme::warningAmber());
    EXPECT_EQ(Cells::cpuText(12.345, pl), "12,3%");
    EXPECT_EQ(Cells::cpuText(12.345, en), "12.3%");
}

TEST(ProcessTableCells, MemoryBarIsFullAtOneEighthOfPhysicalMemory)
{
    // With 16 GiB the bar is full at 2 GiB and half full at 1 GiB; anything larger is clamped to
    // 1.
    constexpr std::uint64_t total = 16ULL << 30;
    EXPECT_DOUBLE_EQ(Cells::memoryRatio(total / 8, total), 1.0);
    EXPECT_DOUBLE_EQ(Cells::memoryRatio(total, total), 1.0);
    EXPECT_DOUBLE_EQ(Cells::memoryRatio(total / 16, total), 0.5);
    // A host reporting no memory still divides by one byte.
    EXPECT_DOUBLE_EQ(Cells::memoryRatio(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(Cells::memoryRatio(5, 0), 1.0);
    EXPECT_EQ(Cells::memoryText(1572864, pl), "1,5 MB");
}

// Disk is busy only above 1,048,576 bytes per second, so the exact value is still calm, while
// energy is high from 2.0 W inclusive. 1.99 is shown as "2.0 W" yet is not high, because the raw
// value is compared and not the rounded text. Under 0.05 W a dash is shown.
TEST(ProcessTableCells, DiskAndEnergyTurnColouredPastTheirThresholds)
{
    EXPECT_EQ(Cells::diskText(0, en), "—");
    EXPECT_FALSE(Cells::diskIsBusy(1'048'576));
    EXPECT_TRUE(Cells::diskIsBusy(1'048'577));
    EXPECT_EQ(Cells::diskText(1'048'576, pl), "1,0 MB/s");

    struct Case {
        double watts;
        const char* text;
        bool high;
    };
    const Case cases[] = {{0.049, "—", false}, {0.05, "0.1 W", false}, {1.99, "2.0 W", false}, {2.0, "2.0 W", true},
        {0, "—", false}, {std::numeric_limits<double>::quiet_NaN(), "—", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watts);
        // A full stop in both languages, as the inspector writes power.
        EXPECT_EQ(Cells::energyText(c.watts), QString::fromUtf8(c.text));
        EXPECT_EQ(Cells::energyIsHigh(c.watts), c.high);
    }
}

// Only the eco tier has a marker; low gives none. Being in the frozen set is enough for the frozen
// marker even though the sampled status is sleeping, and it hides eco when both apply.
TEST(ProcessTableCells, FrozenMarkerWinsOverEcoAndCountsReadAsProcesses)
{
    ProcessEntry entry;
    entry.pid = 42;
    entry.status = ProcessStatus::sleeping;
    const std::set<std::int32_t> none;
    const std::set<std::int32_t> frozen {42};
    const std::map<std::int32_t, ProcessPriorityTier> eco {{42, ProcessPriorityTier::eco}};
    const std::map<std::int32_t, ProcessPriorityTier> low {{42, ProcessPriorityTier::low}};
    EXPECT_EQ(Cells::stateMarker(entry, none, {}), Cells::StateMarker::none);
    EXPECT_EQ(Cells::stateMarker(entry, none, low), Cells::StateMarker::none);
    EXPECT_EQ(Cells::stateMarker(entry, none, eco), Cells::StateMarker::eco);
    EXPECT_EQ(Cells::stateMarker(entry, frozen, eco), Cells::StateMarker::frozen);
    // Stopped by someone else still reads as frozen.
    entry.status = ProcessStatus::stopped;
    EXPECT_EQ(Cells::stateMarker(entry, none, eco), Cells::StateMarker::frozen);
    EXPECT_EQ(Cells::markerText(Cells::StateMarker::frozen, pl), QString::fromUtf8("❄️ Zamrożony"));
    EXPECT_EQ(Cells::markerText(Cells::StateMarker::frozen, en), QString::fromUtf8("❄️ Frozen"));

    // A process without descendants has an empty badge, while a row count of zero is still written
    // out.
    EXPECT_EQ(Cells::descendantBadge(0), "");
    EXPECT_EQ(Cells::descendantBadge(3), "3 proc.");
    EXPECT_EQ(Cells::rowCountText(0, pl), "0 wierszy");
    EXPECT_EQ(Cells::rowCountText(1, en), "1 rows");
}

TEST(ProcessTableCells, ColumnsLineUpWithTheirFixedWidths)
{
    int fixed = 0;
    for (const ProcessSortColumn column : allProcessSortColumns)
        fixed += Cells::fixedWidth(column);
    // The fixed widths add up to 636, the room taken by the columns beside the name.
    EXPECT_EQ(fixed, 64 + 82 + 96 + 102 + 82 + 66 + 56 + 88);
    EXPECT_EQ(Cells::cellAlignment(ProcessSortColumn::cpu), Qt::AlignCenter);
    // Header alignments are tested by bit because they may be combined with a vertical flag. The
    // CPU header is right-aligned although its cells are centred.
    EXPECT_TRUE(Cells::headerAlignment(ProcessSortColumn::cpu) & Qt::AlignRight);
    EXPECT_TRUE(Cells::headerAlignment(ProcessSortColumn::user) & Qt::AlignLeft);
    // A cell sits after the column spacing at its fixed width, the name after the row's insets.
    const QRectF section(200, 0, 74, 38);
    // The 74-wide section at 200 loses 10 points of spacing on its left, leaving 64 from 210. The
    // name loses an 18-point inset instead, so 300 becomes 282.
    EXPECT_EQ(ProcessRowDelegate::contentRect(ProcessSortColumn::pid, section), QRectF(210, 0, 64, 38));
    EXPECT_EQ(ProcessRowDelegate::contentRect(ProcessSortColumn::name, QRectF(0, 0, 300, 38)), QRectF(18, 0, 282, 38));
}

}
}
