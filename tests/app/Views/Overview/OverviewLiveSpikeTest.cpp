// This machine sampled for real behind the overview: a minute of frames, then one spike-burner per core
// for four seconds, all but one ending. The 1-minute window shows the spike with its ended processes,
// a pin holds it by time, and the running burner's chip jumps to it.

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightRecorderCard.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unistd.h>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

test::ChildProcess burner(const char* milliseconds)
{
    if (milliseconds == nullptr)
        return test::ChildProcess::spawn({ORVANTIS_SPIKE_BURNER});
    return test::ChildProcess::spawn({ORVANTIS_SPIKE_BURNER, milliseconds});
}

std::vector<std::int32_t> chipPids(const FlightSnapshotPanel& panel)
{
    std::vector<std::int32_t> pids;
    for (QAbstractButton* chip : panel.chips())
        pids.push_back(static_cast<FlightProcessChip*>(chip)->pid);
    return pids;
}

std::string describe(const std::vector<FlightFrame>& frames)
{
    std::string seen;
    for (const FlightFrame& frame : frames) {
        seen += std::to_string(frame.cpuTotal) + ":";
        for (const FlightProcessSample& sample : frame.topCPU)
            seen += " " + sample.name + "/" + std::to_string(sample.pid) + "=" + std::to_string(sample.value);
        seen += "\n";
    }
    return seen;
}

// The burners run while the event loop turns: the sampling session asks the store's thread before every
// sample, so a test that blocks that thread while they live stops the sampling for their whole life.
TEST(OverviewLiveSpikeTest, ASpikeOfEndedBurnersIsFoundPinnedByTimeAndTheRunningOneJumps)
{
    test::StoreFixture fixture;
    auto store = fixture.makeMachineStore(true);
    store->start();
    OverviewView page(*store);
    page.resize(1104, 820);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    FlightRecorderCard* card = page.flightRecorderCard();

    ASSERT_TRUE(test::waitUntil([&] { return store->flightRecorderRevision() >= 60; }, 120s));

    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::vector<test::ChildProcess> ended;
    for (long i = 1; i < cores; ++i)
        ended.push_back(burner("4000"));
    test::ChildProcess running = burner(nullptr);
    std::set<std::int32_t> endedPids;
    for (const test::ChildProcess& child : ended)
        endedPids.insert(child.pid());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::ranges::all_of(ended, [](const test::ChildProcess& child) {
                const char state = test::processState(child.pid());
                return state == 'Z' || state == '?';
            });
        },
        30s));
    for (test::ChildProcess& child : ended)
        EXPECT_EQ(child.wait(1s), 0);
    // Gone from the store's list too, so their chips are the ended ones.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return std::ranges::none_of(store->processes(),
                                        [&](const ProcessEntry& entry) { return endedPids.contains(entry.pid); });
        },
        20s));

    QTest::mouseClick(card->windowPicker(), Qt::LeftButton, {}, card->windowPicker()->segmentRect(0).center().toPoint());
    ASSERT_EQ(card->selectedWindow(), FlightTimeWindow::oneMinute);
    ASSERT_TRUE(test::waitUntil([&] { return card->frames() && card->frames()->size() > 30; }, 10s));

    // The peak: the frame whose top CPU list holds the most ended burners. The 1-minute list slides by a
    // frame every second while hover and click go by position, so a try whose list moved meanwhile is
    // taken again.
    LiveAreaChartView* chart = card->chart();
    int peak = -1;
    QString t;
    QPoint onPeak;
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (card->scrubState().isPinned())
            QTest::mouseClick(card->panel()->unpinButton(), Qt::LeftButton);
        QTest::mouseMove(card, QPoint(card->width() / 2, 10));
        // Straight after a new list, so the next one is a second away.
        const std::int64_t revision = store->flightRecorderRevision();
        const std::int64_t newest = card->frames() && !card->frames()->empty() ? card->frames()->back().timestampMs : 0;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return store->flightRecorderRevision() > revision && card->frames() && !card->frames()->empty() &&
                       card->frames()->back().timestampMs != newest;
            },
            20s));
        const std::vector<FlightFrame> frames = *card->frames();
        peak = -1;
        std::size_t mostEnded = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto count = static_cast<std::size_t>(std::ranges::count_if(
                frames[i].topCPU, [&](const FlightProcessSample& sample) { return endedPids.contains(sample.pid); }));
            if (count > mostEnded) {
                mostEnded = count;
                peak = static_cast<int>(i);
            }
        }
        ASSERT_GE(peak, 0) << "no frame of the spike names an ended burner:\n" << describe(frames);
        const FlightFrame& peakFrame = frames[static_cast<std::size_t>(peak)];
        t = FlightSnapshotText::time(peakFrame.timestampMs);
        const QRectF plot = chart->plotRect();
        onPeak = QPoint(static_cast<int>(plot.left() + plot.width() * peak / (frames.size() - 1.0) + 0.5),
                        static_cast<int>(plot.center().y()));
        QTest::mouseMove(chart, onPeak);
        if (!test::waitUntil([&] { return card->scrubState().hoveredIndex() == peak; }, 2s))
            continue;
        const bool sameList = card->frames() && card->frames()->front().timestampMs == frames.front().timestampMs;
        if (!sameList)
            continue;
        EXPECT_EQ(card->panel()->headerText(), "Preview (" + t + ") · click to pin");
        FlightProcessChip* endedChip = nullptr;
        for (QAbstractButton* chip : card->panel()->chips()) {
            auto* processChip = static_cast<FlightProcessChip*>(chip);
            if (endedPids.contains(processChip->pid))
                endedChip = processChip;
        }
        ASSERT_NE(endedChip, nullptr);
        EXPECT_EQ(endedChip->name(), "spike-burner");
        EXPECT_FALSE(endedChip->isEnabled());
        EXPECT_FALSE(endedChip->isAlive());
        EXPECT_EQ(endedChip->toolTip(), QStringLiteral("Process has already exited (PID %1)").arg(endedChip->pid));
        QTest::mouseClick(chart, Qt::LeftButton, {}, onPeak);
        if (card->frames() && card->frames()->front().timestampMs == frames.front().timestampMs)
            break;
        peak = -1;
    }
    ASSERT_GE(peak, 0) << "the 1-minute list moved under every try";
    EXPECT_EQ(card->panel()->headerText(), "Past Snapshot (" + t + ")");
    const auto pinnedChips = chipPids(*card->panel());
    ASSERT_TRUE(std::ranges::any_of(pinnedChips, [&](std::int32_t pid) { return endedPids.contains(pid); }));

    const std::int64_t pinnedRevision = store->flightRecorderRevision();
    ASSERT_TRUE(test::waitUntil([&] { return store->flightRecorderRevision() >= pinnedRevision + 5; }, 20s));
    QTest::qWait(300);
    EXPECT_EQ(card->panel()->headerText(), "Past Snapshot (" + t + ")") << "a pin by index would have slid";
    EXPECT_EQ(chipPids(*card->panel()), pinnedChips);

    QTest::mouseClick(card->panel()->unpinButton(), Qt::LeftButton);
    QTest::mouseMove(card, QPoint(card->width() / 2, 10));
    // Live: the newest frame's first chip is the running burner.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto chips = card->panel()->chips();
            return card->panel()->headerText().startsWith("Live (") && !chips.empty() &&
                   static_cast<FlightProcessChip*>(chips[0])->pid == running.pid() && chips[0]->isEnabled();
        },
        20s))
        << card->panel()->headerText().toStdString() << "\n"
        << (card->frames() ? describe(*card->frames()) : std::string());
    const std::int64_t scrollRevision = store->scrollToProcessRevision();
    QTest::mouseClick(card->panel()->chips()[0], Qt::LeftButton);
    EXPECT_EQ(store->selectedSection(), NavSection::processes);
    EXPECT_EQ(store->selectedProcessID(), running.pid());
    EXPECT_EQ(store->scrollToProcessRevision(), scrollRevision + 1);
    store->stop();
}

}
}
