/*
 * Drives the whole memory page with simulated mouse input and checks the chart, its readout and
 * the snapshot panel together. Before each test the store is filled with 20 history points and 30
 * recorded frames, and the page is shown and has loaded those frames. Pointer moves and clicks on
 * the chart change the card's scrub state, which decides the frame that the panel and readout
 * show. Window and host changes lead to frames being read again, so the tests wait for them before
 * looking at the results. Without recorded frames the chart falls back to the history points.
 */
#include "app/Views/Memory/MemoryPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/ChartReadout.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Components/LiveStackedAreaChartView.hpp"
#include "app/Views/Components/PerformancePageHeader.hpp"
#include "app/Views/Memory/MemoryChartCard.hpp"
#include "app/Views/Memory/MemoryCompositionCard.hpp"
#include "app/Views/Memory/MemoryMetricsRow.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QAbstractButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// One frame per second, so all 30 fit in the one-minute window the page starts with.
constexpr int frameCount = 30;

class MemoryPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare literal English texts, so the language is set and not left to the
        // system.
        store().setLanguageSetting(AppLanguage::english);
        std::vector<TelemetryHistoryPoint> history;
        for (int i = 0; i < 20; ++i) {
            TelemetryHistoryPoint point;
            point.id = i;
            // Usage runs from 6.00 to 6.19 GB. The last point is 6.19 / 16, or 38.7 %, the value
            // the readout tests expect at the right edge.
            point.memoryUsedGB = 6 + i * 0.01;
            point.memoryUsedPercent = point.memoryUsedGB / 16 * 100;
            point.memoryAppGB = 3;
            point.memoryWiredGB = 2;
            point.memoryCompressedGB = 1;
            history.push_back(point);
        }
        store().setHistory(history);
        const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
        for (int i = 0; i < frameCount; ++i) {
            FlightFrame frame;
            // The oldest frame is 30 s old and the newest 1 s old. None lies in the future, and
            // the oldest has about 30 s to spare before it would leave the one-minute window
            // during a slow test.
            frame.timestampMs = nowMs - (frameCount - i) * 1000;
            // Frames belong to a host. These are the local one's, so switching to a remote host
            // finds none.
            frame.hostId = "local";
            // Each frame differs by 10 MB, so index 10 holds 4096 + 100 = 4196 MB.
            frame.memUsedMB = static_cast<float>(4096 + 10 * i);
            frame.topMemory = {{100 + i, "hog-" + std::to_string(i), 512.0}};
            store().flightRecorder().record(frame);
            // The copy lets a test name a frame by index and compare its timestamp with what the
            // page shows.
            recordedFrames.push_back(frame);
        }
        page = std::make_unique<MemoryPerformanceView>(store());
        page->resize(1094, 1200);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // The frames are not taken for granted once the page is visible. Chart indexes equal
        // recorded indexes only when all 30 are there, so every test starts after this wait.
        ASSERT_TRUE(test::waitUntil([&] { return card().frames() && card().frames()->size() == frameCount; }));
    }

    TelemetryStore& store() { return *views.store; }
    MemoryChartCard& card() { return *page->chartCard(); }
    // Turns a value's index into a point on the chart. Values are spread evenly from the left to
    // the right edge, so 30 values make 29 steps, and at least two values are needed to avoid
    // dividing by zero. The right edge is pulled in by one point so that the last index still lies
    // inside the plot.
    QPoint pointAt(int index)
    {
        const QRectF plot = card().chart()->plotRect();
        const double count = static_cast<double>(card().chart()->values().size());
        const double x = std::min(plot.left() + plot.width() * index / (count - 1) + 0.5, plot.right() - 1);
        return {static_cast<int>(x), static_cast<int>(plot.center().y())};
    }
    void hover(int index) { QTest::mouseMove(card().chart(), pointAt(index)); }
    void click(int index) { QTest::mouseClick(card().chart(), Qt::LeftButton, {}, pointAt(index)); }
    // The target is 40 points above the chart's top edge, outside the widget, which ends the
    // hover.
    void leaveChart() { QTest::mouseMove(card().chart(), QPoint(card().chart()->width() / 2, -40)); }
    void enterPanel() { QTest::mouseMove(card().panel(), QPoint(card().panel()->width() / 2, 30)); }
    void clickSegment(GlassSegmentedControl* picker, int index)
    {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center().toPoint());
    }
    // Gives -1 when the panel has no frame, which no recorded timestamp can equal.
    std::int64_t panelTime() { return card().panel()->content().frame ? card().panel()->content().frame->timestampMs : -1; }
    std::int64_t timeOf(int index) { return recordedFrames[static_cast<std::size_t>(index)].timestampMs; }

    // Members are destroyed in reverse order, so the page goes before the store it was built on.
    // Keep this above the page.
    test::ViewStore views;
    std::vector<FlightFrame> recordedFrames;
    std::unique_ptr<MemoryPerformanceView> page;
};

TEST_F(MemoryPageTest, HoverStickyAndTheSnapshotPanel)
{
    EXPECT_EQ(card().subtitle(), "Window 1m · 30 frames (0–16 GB · click chart to pin snapshot)");
    EXPECT_FALSE(card().readout()->showsPill());
    EXPECT_TRUE(card().panel()->content().isLiveDefault);
    // With no pointer on the chart the panel shows the newest frame, index 29.
    EXPECT_EQ(panelTime(), timeOf(frameCount - 1));

    hover(10);
    ASSERT_EQ(card().state().scrub.hoveredIndex(), 10);
    // 4196 MB is 4.10 GB, 25.6 % of 16 GB.
    EXPECT_EQ(card().readout()->pillText(),
              QStringLiteral("Used: 4.10 GB (25.6%) · ") + FlightSnapshotText::time(timeOf(10)));
    EXPECT_EQ(panelTime(), timeOf(10));
    EXPECT_FALSE(card().panel()->content().isLiveDefault);

    // Leaving keeps the frame for 0.22 s, then the panel is live again.
    leaveChart();
    // The hover index goes at once, but the panel still shows its frame. The two are separate
    // states.
    EXPECT_FALSE(card().state().scrub.hoveredIndex());
    EXPECT_EQ(panelTime(), timeOf(10));
    // 120 ms is well inside the 220 ms, so the frame must still be there.
    QTest::qWait(120);
    EXPECT_EQ(panelTime(), timeOf(10));
    EXPECT_TRUE(test::waitUntil([&] { return card().panel()->content().isLiveDefault; }, std::chrono::milliseconds(1000)));
    EXPECT_FALSE(card().readout()->showsPill());

    // Resting on the panel keeps it past the 0.22 s; leaving the panel clears it at once.
    hover(12);
    leaveChart();
    enterPanel();
    // 400 ms is past the 220 ms, so only the pointer resting on the panel can have kept the frame.
    QTest::qWait(400);
    EXPECT_EQ(panelTime(), timeOf(12));
    ASSERT_TRUE(card().state().scrub.isHoveringSnapshot());
    QTest::mouseMove(page->header(), QPoint(4, 4));
    EXPECT_FALSE(card().state().scrub.isHoveringSnapshot());
    EXPECT_TRUE(card().panel()->content().isLiveDefault);
}

TEST_F(MemoryPageTest, FitsTheNarrowestWindowWithTheReadoutShown)
{
    // The detail column of a window at its minimum size, in the longer language.
    store().setLanguageSetting(AppLanguage::polish);
    page->resize(814, 900);
    page->refreshNow();
    // The readout takes up width only when it is shown, so a frame is hovered and pinned before
    // measuring.
    hover(10);
    click(10);
    QCoreApplication::processEvents();
    ASSERT_TRUE(card().readout()->showsPill());
    QWidget* column = page->scrollArea()->widget();
    // The content may not ask for more width than the viewport has, or it would be cut off or need
    // sideways scrolling.
    EXPECT_LE(column->minimumSizeHint().width(), page->scrollArea()->viewport()->width());
    // The readout's right edge is mapped into the page's coordinates, as the two widgets have
    // different origins.
    EXPECT_LE(card().readout()->mapTo(page.get(), QPoint(card().readout()->width(), 0)).x(), page->width());
}

TEST_F(MemoryPageTest, ClicksPinUnpinAndMoveThePin)
{
    hover(5);
    click(5);
    ASSERT_TRUE(card().state().scrub.isPinned());
    leaveChart();
    // Longer than the 220 ms after which an unpinned frame would give way to the live one.
    QTest::qWait(300);
    EXPECT_EQ(panelTime(), timeOf(5));
    EXPECT_TRUE(card().panel()->content().isPinned);
    EXPECT_TRUE(card().readout()->showsPill()) << "a pinned frame keeps its readout";
    // The chips list the frame's processes.
    ASSERT_FALSE(card().panel()->chips().empty());

    hover(8);
    // With frame 5 pinned, a click on another frame moves the pin to it. Only a click on the
    // pinned frame itself, as below, removes it.
    click(8);
    EXPECT_EQ(card().state().scrub.pinnedTimestampMs(), timeOf(8));
    click(8);
    EXPECT_FALSE(card().state().scrub.isPinned());

    click(3);
    ASSERT_TRUE(card().state().scrub.isPinned());
    leaveChart();
    QTest::mouseClick(card().panel()->unpinButton(), Qt::LeftButton);
    EXPECT_FALSE(card().state().scrub.isPinned());
}

TEST_F(MemoryPageTest, BreakdownAndWindowsAreCoupled)
{
    hover(4);
    click(4);
    ASSERT_TRUE(card().state().scrub.isPinned());
    const int requests = card().requestCount();
    // Segment 0 is the one-minute window that is already chosen, so neither the request count nor
    // the pin may change.
    clickSegment(card().windowPicker(), 0);
    EXPECT_EQ(card().requestCount(), requests) << "a click on the chosen window reads nothing";
    EXPECT_TRUE(card().state().scrub.isPinned());

    clickSegment(card().windowPicker(), 2);
    EXPECT_EQ(card().state().window(), FlightTimeWindow::oneHour);
    EXPECT_FALSE(card().state().scrub.isPinned());
    // The subtitle counts frames, so they must be there before it is read. All of them are at most
    // seconds old, which is why the hour holds the same 30 as the minute.
    ASSERT_TRUE(test::waitUntil([&] { return card().frames().has_value(); }));
    EXPECT_TRUE(card().subtitle().startsWith(QStringLiteral("Window 1h · 30 frames"))) << card().subtitle().toStdString();

    hover(4);
    click(4);
    // Starts from the one-hour window with a new pin, so this one click has to change the mode,
    // set the window back and clear the pin.
    clickSegment(card().modePicker(), 1);
    EXPECT_EQ(card().state().mode(), MemoryChartMode::breakdown);
    EXPECT_EQ(card().state().window(), FlightTimeWindow::oneMinute);
    EXPECT_FALSE(card().state().scrub.isPinned());
    EXPECT_EQ(card().windowPicker()->selectedIndex(), 0);
    EXPECT_TRUE(card().breakdownChart()->isVisible());
    EXPECT_FALSE(card().chart()->isVisible());
    // The breakdown draws the 20 history points and not the 30 frames, so the subtitle counts
    // samples. The panel still works from recorded frames.
    EXPECT_EQ(card().subtitle(), "Last 20 samples (0–16 GB scale)");
    ASSERT_TRUE(test::waitUntil([&] { return card().frames().has_value(); }));
    EXPECT_TRUE(card().panel()->content().isLiveDefault);
    EXPECT_EQ(panelTime(), timeOf(frameCount - 1)) << "the newest frame of the last minute";
    // The readout follows the hovered history point.
    const QRectF plot = card().breakdownChart()->plotRect();
    QTest::mouseMove(card().breakdownChart(), QPoint(static_cast<int>(plot.right() - 1), static_cast<int>(plot.center().y())));
    EXPECT_EQ(card().readout()->pillText(), "Used: 6.19 GB (38.7%)");
    // Breakdown points are history samples and not frames, so a click here pins nothing.
    QTest::mouseClick(card().breakdownChart(), Qt::LeftButton, {}, QPoint(static_cast<int>(plot.right() - 1), 20));
    EXPECT_FALSE(card().state().scrub.isPinned());

    store().setLanguageSetting(AppLanguage::polish);
    page->refreshNow();
    EXPECT_EQ(card().modePicker()->labels(), QStringList({"Łączne użycie", "Podział warstwowy"}));
    EXPECT_EQ(card().state().mode(), MemoryChartMode::breakdown) << "a language change keeps the page's state";

    clickSegment(card().windowPicker(), 1);
    EXPECT_EQ(card().state().window(), FlightTimeWindow::fifteenMinutes);
    EXPECT_EQ(card().state().mode(), MemoryChartMode::total);
    EXPECT_EQ(card().modePicker()->selectedIndex(), 0);
}

TEST_F(MemoryPageTest, AHostSwitchClearsAndTheLiveFallbackCannotBePinned)
{
    hover(6);
    click(6);
    ASSERT_TRUE(card().state().scrub.isPinned());
    store().setActiveRemoteHostID(UUID::random());
    EXPECT_FALSE(card().state().scrub.isPinned());
    EXPECT_FALSE(card().state().scrub.stickyHoverIndex());
    // An answer without frames is still an answer: frames() holds a value while the card is not in
    // recorded mode.
    ASSERT_TRUE(test::waitUntil([&] { return card().frames().has_value(); }));
    EXPECT_FALSE(card().isRecordedMode()) << "the other host has no frames yet";
    page->refreshNow();
    EXPECT_EQ(card().subtitle(), "Last 20 samples (0–16 GB scale)");
    EXPECT_EQ(card().chart()->values().size(), 20u);
    // The fallback has 20 values, so 19 is the last index. pointAt reads the count from the chart
    // and needs no change for this.
    hover(19);
    EXPECT_EQ(card().state().scrub.hoveredIndex(), 19);
    EXPECT_EQ(card().readout()->pillText(), "Used: 6.19 GB (38.7%)");
    // The hover works on history points, but there is no recorded frame to pin, and the panel has
    // none to show either.
    click(19);
    EXPECT_FALSE(card().state().scrub.isPinned());
    EXPECT_FALSE(card().panel()->content().frame);
}

TEST_F(MemoryPageTest, OneTickIsOneRefreshAndAHiddenPageDoesNothing)
{
    // Memory, history and processes all change before the event loop runs, and together they may
    // cost only one refresh.
    const int before = page->refreshCount();
    MemorySnapshot memory;
    memory.totalBytes = 16ULL << 30;
    memory.usedBytes = 6ULL << 30;
    memory.availableBytes = 10ULL << 30;
    memory.appMemoryBytes = 3ULL << 30;
    store().setCurrentMemory(memory);
    store().setHistory(store().history());
    std::vector<ProcessEntry> top(6);
    for (int i = 0; i < 6; ++i) {
        top[static_cast<std::size_t>(i)].pid = 500 + i;
        top[static_cast<std::size_t>(i)].name = "p" + std::to_string(i);
        // Sizes fall from 6 * 256 MiB, which is 1.50 GB, to 256 MiB, so the first row is the
        // largest.
        top[static_cast<std::size_t>(i)].memoryBytes = static_cast<std::uint64_t>(6 - i) << 28;
    }
    store().setTopMemoryProcesses(top);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->refreshCount(), before + 1);
    EXPECT_EQ(page->header()->content().figure, "6.0 GB / 16 GB");
    ASSERT_EQ(page->metricsRow()->rows().size(), 5u) << "six in the store, five shown";
    EXPECT_EQ(page->metricsRow()->rows()[0]->valueText(), "1.50 GB");
    // The second row is the process with pid 501. A click on it selects the process and also moves
    // to the process list.
    QTest::mouseClick(page->metricsRow()->rows()[1], Qt::LeftButton);
    EXPECT_EQ(store().selectedProcessID(), 501);
    EXPECT_EQ(store().selectedSection(), NavSection::processes);

    // While hidden the page may not refresh, even though the store changes. Showing it again costs
    // one refresh, which picks up the 7 GB set meanwhile.
    page->hide();
    memory.usedBytes = 7ULL << 30;
    store().setCurrentMemory(memory);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->refreshCount(), before + 1);
    page->show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->refreshCount(), before + 2);
    EXPECT_EQ(page->header()->content().figure, "7.0 GB / 16 GB");
}

}
}
