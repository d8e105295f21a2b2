/*
 * Checks the memory page's model and chart state without opening a window. The first group of
 * tests passes snapshots, byte counts and frames to the model and compares the texts, colours and
 * bar geometry that come back, in English and Polish. The last test drives one chart state through
 * a chain of selections, where each step starts from what the one before left behind, so its order
 * matters. Sizes are binary: a GB in the expected texts is 2^30 bytes.
 */
#include "app/Views/Memory/MemoryChartState.hpp"
#include "app/Views/Memory/MemoryPageModel.hpp"

#include "app/Design/Theme.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

constexpr std::uint64_t GiB = 1ULL << 30;
// With no snapshot, the header takes its total from this 16 GiB of hardware memory.
const HardwareInfo sixteen("CPU", 8, 8, 16 * GiB, {}, {}, 0, 0, 0, "x86_64", Instant{});

TEST(MemoryPageModel, HeaderBeforeTheFirstSample)
{
    // Without a sample nothing counts as used, so the whole 16 GB reads as available and the load
    // as low.
    const auto en = MemoryPageModel::header(std::nullopt, sixteen, false, ResolvedLanguage::en);
    EXPECT_EQ(en.figure, "0.0 GB / 16 GB");
    EXPECT_EQ(en.detail, "0.0% used · Available: 16.0 GB");
    EXPECT_EQ(en.subtitle, "16 GB System RAM");
    EXPECT_EQ(en.badge, "Memory Load: Low");
    EXPECT_EQ(en.level, Theme::liveGreen());
    const auto pl = MemoryPageModel::header(std::nullopt, sixteen, false, ResolvedLanguage::pl);
    EXPECT_EQ(pl.figure, "0,0 GB / 16 GB");
    EXPECT_EQ(pl.detail, "0,0% zajętości · Dostępna: 16,0 GB");
    EXPECT_EQ(pl.subtitle, "16 GB Pamięć operacyjna RAM");
    EXPECT_EQ(MemoryPageModel::header(std::nullopt, sixteen, true, ResolvedLanguage::en).subtitle, "16 GB Unified Memory");

    MemorySnapshot critical;
    // 12 of 16 GiB gives the 75.0 %. The snapshot carries its own pressure level, and the badge,
    // its colour and its tooltip are all expected to match that level.
    critical.totalBytes = 16 * GiB;
    critical.usedBytes = 12 * GiB;
    critical.availableBytes = 4 * GiB;
    critical.pressure = MemoryPressureLevel::critical;
    const auto loaded = MemoryPageModel::header(critical, sixteen, false, ResolvedLanguage::en);
    EXPECT_EQ(loaded.figure, "12.0 GB / 16 GB");
    EXPECT_EQ(loaded.detail, "75.0% used · Available: 4.0 GB");
    EXPECT_EQ(loaded.badge, "Memory Load: Critical");
    EXPECT_EQ(loaded.level, Theme::criticalCoral());
    EXPECT_EQ(loaded.badgeToolTip.toStdString(), explanation(MemoryPressureLevel::critical, ResolvedLanguage::en));
}

TEST(MemoryPageModel, CompositionWidths)
{
    // 8 of 1000 GiB on 600 points would be 4.8 points wide, so it is raised to 6, while 500 GiB
    // stays at exactly 300: raising a small segment takes nothing from a large one here.
    constexpr std::uint64_t total = 1000 * GiB;
    // On 600 points: 0.8 % is lifted to 6 points, 0.4 % keeps its 2.4, nothing is nothing.
    const auto widths = MemoryPageModel::segmentWidths({8 * GiB, 4 * GiB, 0, 500 * GiB}, total, 600);
    EXPECT_DOUBLE_EQ(widths[0], 6);
    EXPECT_NEAR(widths[1], 2.4, 1e-9);
    EXPECT_EQ(widths[2], 0);
    EXPECT_DOUBLE_EQ(widths[3], 300);
    // Over the total: the sum is the denominator, so the bar is full and shares are kept.
    const auto over = MemoryPageModel::segmentWidths({600, 600, 0, 300}, 1000, 600);
    // The parts add up to 1500, more than the total of 1000, so the first is 600 / 1500 of 600
    // points, which is 240, and the last is 120.
    EXPECT_DOUBLE_EQ(over[0] + over[1] + over[3], 600);
    EXPECT_DOUBLE_EQ(over[0], 240);
    // A total of zero counts as one byte and never divides by zero.
    EXPECT_EQ(MemoryPageModel::segmentWidths({0, 0, 0, 0}, 0, 600), (std::array<double, 4>{}));
}

TEST(MemoryPageModel, CompositionSpansStayInsideTheTrack)
{
    const struct {
        std::array<std::uint64_t, 4> bytes;
        std::uint64_t total;
        double inner;
    } cases[] = {
        {{1, 1, 1, 1000}, 1003, 20},       // three minimums on a tiny bar
        {{500, 500, 500, 500}, 100, 594},  // far over the total
        {{10, 0, 0, 990}, 1000, 594},
        {{0, 0, 0, 0}, 1000, 594},
    };
    // Each span is a start and an end inside the track. Whatever the byte counts, the end may not
    // pass the inner width and the start may not pass the end.
    for (const auto& c : cases) {
        const auto spans = MemoryPageModel::segmentSpans(c.bytes, c.total, c.inner);
        double lastEnd = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_LE(spans[i].second, c.inner);
            EXPECT_LE(spans[i].first, spans[i].second);
            // Only drawn segments have to follow one another. An empty one may sit anywhere in the
            // track as long as its width is zero, so it does not move lastEnd.
            if (spans[i].second > spans[i].first) {
                EXPECT_GE(spans[i].first, lastEnd);
                lastEnd = spans[i].second;
            }
            if (c.bytes[i] == 0) {
                EXPECT_EQ(spans[i].second - spans[i].first, 0);
            }
        }
    }
    // Two drawn segments share the width less one gap.
    const auto two = MemoryPageModel::segmentSpans({500, 0, 0, 500}, 1000, 102);
    // The gap is 2 points, which leaves 100 of the 102 to share. Each half gets 50, and the second
    // starts at 52, after the gap. The two empty segments between them add no gap of their own.
    EXPECT_DOUBLE_EQ(two[0].second, 50);
    EXPECT_DOUBLE_EQ(two[3].first, 52);
    EXPECT_DOUBLE_EQ(two[3].second, 102);
}

TEST(MemoryPageModel, TilesWithAndWithoutASnapshot)
{
    const auto zero = MemoryPageModel::tiles(std::nullopt, ResolvedLanguage::pl);
    // The first six tiles are plain sizes. The last two hold pairs, swap used and total, then
    // page-ins and page-outs, so they are checked apart.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(zero[i].value, "0,0 GB") << i;
    EXPECT_EQ(zero[6].value, "0 B / 0 B");
    EXPECT_EQ(zero[7].value, "+0 / +0");
    MemorySnapshot memory;
    memory.swapTotalBytes = 2 * GiB;
    memory.pageinsDelta = 12;
    memory.pageoutsDelta = 3;
    // 5 GiB plus half a GiB reads 5.5 GB with one decimal, while the swap total below is written
    // with two, as 2.00 GB.
    memory.usedBytes = 5 * GiB + GiB / 2;
    const auto tiles = MemoryPageModel::tiles(memory, ResolvedLanguage::en);
    EXPECT_EQ(tiles[0].title, "In Use");
    EXPECT_EQ(tiles[0].value, "5.5 GB");
    EXPECT_EQ(tiles[6].title, "Swap (Used / Total)");
    EXPECT_EQ(tiles[6].value, "0 B / 2.00 GB");
    EXPECT_EQ(tiles[7].value, "+12 / +3");
    EXPECT_EQ(tiles[1].accent, Theme::liveGreen());
}

TEST(MemoryPageModel, ChartTexts)
{
    // An empty scale would leave the chart without height, so zero bytes still give a scale of 1
    // GB.
    EXPECT_EQ(MemoryPageModel::scale(0), 1);
    EXPECT_EQ(MemoryPageModel::liveSubtitle(0, 1, ResolvedLanguage::en), "Last 0 samples (0–1 GB scale)");
    EXPECT_EQ(MemoryPageModel::liveSubtitle(60, MemoryPageModel::scale(18 * GiB), ResolvedLanguage::pl),
              "Ostatnie 60 próbek (skala 0–18 GB)");
    EXPECT_EQ(MemoryPageModel::recordedSubtitle(FlightTimeWindow::oneMinute, 42, 16, ResolvedLanguage::en),
              "Window 1m · 42 frames (0–16 GB · click chart to pin snapshot)");
    TelemetryHistoryPoint point;
    // The size is rounded to two decimals and the share to one: 6.127 becomes 6,13 and 38.28
    // becomes 38,3.
    point.memoryUsedGB = 6.127;
    point.memoryUsedPercent = 38.28;
    EXPECT_EQ(MemoryPageModel::historyReadout(point, ResolvedLanguage::pl), "Użyta: 6,13 GB (38,3%)");
    FlightFrame frame;
    // 40 * 1024 MB is 40 GB, which is 250 % of the 16 GB scale. Only the start of the text is
    // compared, so the time after the dot is left open.
    frame.memUsedMB = 40 * 1024;
    frame.timestampMs = 0;
    // Past the scale the share stops at 100 %.
    EXPECT_TRUE(MemoryPageModel::frameReadout(frame, 16, ResolvedLanguage::en).startsWith("Used: 40.00 GB (100.0%) · "));
    EXPECT_EQ(localizedTitle(MemoryChartMode::breakdown, ResolvedLanguage::pl), "Podział warstwowy");
    // The raw value of a mode is its Polish title, whatever language is shown. The English title
    // is not a raw value and gives no mode.
    EXPECT_EQ(memoryChartModeFromRawValue("Łączne użycie"), MemoryChartMode::total);
    EXPECT_EQ(memoryChartModeFromRawValue("Total Used"), std::nullopt);
}

TEST(MemoryChartState, ModeAndWindowAreCoupledAndEveryChangeClearsThePin)
{
    std::vector<FlightFrame> frames(3);
    // Timestamps are 0, 1000 and 2000 ms. The pin on index 0 at the end therefore also shows that
    // a timestamp of zero counts as pinned.
    for (int i = 0; i < 3; ++i)
        frames[static_cast<std::size_t>(i)].timestampMs = 1000 * i;
    MemoryChartState state;
    // The click takes no index: it acts on the one the hover has just set, so the two calls must
    // stay in this order. A failed ASSERT leaves only this lambda, not the test.
    const auto pinAt = [&](int index) {
        state.scrub.hover(index);
        state.scrub.click(frames);
        ASSERT_TRUE(state.scrub.isPinned());
    };
    pinAt(1);
    EXPECT_FALSE(state.selectWindow(FlightTimeWindow::oneMinute)) << "a click on the chosen window changes nothing";
    EXPECT_TRUE(state.scrub.isPinned());
    EXPECT_TRUE(state.selectWindow(FlightTimeWindow::oneHour));
    EXPECT_FALSE(state.scrub.isPinned());
    EXPECT_FALSE(state.scrub.hoveredIndex());
    pinAt(2);
    // The window is one hour at this point. Choosing the breakdown moves it back to one minute and
    // drops the pin.
    EXPECT_TRUE(state.selectMode(MemoryChartMode::breakdown));
    EXPECT_EQ(state.window(), FlightTimeWindow::oneMinute);
    EXPECT_TRUE(state.isBreakdownActive());
    EXPECT_FALSE(state.scrub.isPinned());
    // The coupling works the other way too: choosing a longer window while the breakdown is active
    // returns the mode to total.
    EXPECT_TRUE(state.selectWindow(FlightTimeWindow::fifteenMinutes));
    EXPECT_EQ(state.mode(), MemoryChartMode::total);
    EXPECT_FALSE(state.isBreakdownActive());
    pinAt(0);
    state.hostChanged();
    EXPECT_FALSE(state.scrub.isPinned());
    EXPECT_FALSE(state.scrub.stickyHoverIndex());
}

}
}
