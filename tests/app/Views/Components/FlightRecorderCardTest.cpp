#include "app/Views/Components/FlightRecorderCard.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvantis {
namespace {

// Tries the condition first and then between short runs of the event loop. A plain sleep would not
// do, since queued answers and timers are delivered only while the loop runs.
template <typename Condition>
bool eventually(Condition condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(5);
    }
    return true;
}

// Stands in for the recorder: answers every window with frames whose count tells the window apart, and
// can hold its worker on a latch.
struct LatchedRecorder {
    std::mutex mutex;
    // The _any variant is needed because its wait accepts a stop token.
    std::condition_variable_any changed;
    bool holding = false;
    std::atomic<int> started = 0;
    std::atomic<int> stopped = 0;
    // Reads that have left the recorder: a read the card gave up on still runs to its end on its worker.
    std::atomic<int> finished = 0;

    // Fifteen minutes gives 4 frames, one hour 5 and twenty-four hours 6.
    static int countFor(FlightTimeWindow window) { return 3 + static_cast<int>(window); }

    FlightWindowQuery::Runner runner()
    {
        // The lambda captures this and runs on a worker, so the recorder must outlive every read
        // that uses it.
        return [this](const std::string&, FlightTimeWindow window, std::int64_t nowMs, std::stop_token stop) {
            ++started;
            {
                std::unique_lock lock(mutex);
                // Returns when the latch opens or when a stop is requested, so a held read that is
                // given up can end without hold(false).
                changed.wait(lock, stop, [&] { return !holding; });
            }
            if (stop.stop_requested())
                ++stopped;
            // A stopped read still builds and returns its full answer. Dropping it is left to the
            // card, which is what the tests want to see.
            std::vector<FlightFrame> frames;
            for (int i = 0; i < countFor(window); ++i) {
                FlightFrame frame;
                // The frames are one second apart and end a second before nowMs: four of them lie
                // at −4, −3, −2 and −1 seconds.
                frame.timestampMs = nowMs - (countFor(window) - i) * 1000;
                frame.cpuTotal = static_cast<float>(10 * i);
                frame.topCPU = {{100 + i, "proc", 1}};
                frames.push_back(frame);
            }
            ++finished;
            return frames;
        };
    }
    void hold(bool value)
    {
        {
            // The flag changes under the mutex, so a worker between its check and its wait cannot
            // miss the notification.
            std::scoped_lock lock(mutex);
            holding = value;
        }
        changed.notify_all();
    }
};

class FlightRecorderCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store().setLanguageSetting(AppLanguage::english);
        card = new FlightRecorderCard(store(), nullptr, recorder.runner());
        card->resize(900, card->sizeHint().height());
        card->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
    }
    void TearDown() override
    {
        // Opens the latch first, otherwise a read that is still held and not stopped could not
        // finish.
        recorder.hold(false);
        // A test may already have deleted the card. It must then set the pointer to null, which
        // makes this delete harmless.
        delete card;
        // The recorder is the test's: no worker may still be inside it when the test object goes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (recorder.finished.load() < recorder.started.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(recorder.finished.load(), recorder.started.load());
    }
    TelemetryStore& store() { return *views.store; }
    // Gives 0 both while no answer is there and for an empty one.
    std::size_t listSize() const { return card->frames() ? card->frames()->size() : 0; }

    test::ViewStore views;
    LatchedRecorder recorder;
    FlightRecorderCard* card = nullptr;
};

TEST_F(FlightRecorderCardTest, OpensOnFifteenMinutesAndChartsTheAnswer)
{
    EXPECT_EQ(card->selectedWindow(), FlightTimeWindow::fifteenMinutes);
    ASSERT_TRUE(eventually([&] { return listSize() == 4; }));
    EXPECT_TRUE(card->chart()->isVisible());
    EXPECT_EQ(card->chart()->values().size(), 4U);
    EXPECT_EQ(card->title(), "Flight Recorder · Time Travel");
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(card->title(), "Flight Recorder · Czarna Skrzynka");
    EXPECT_EQ(card->metricPicker()->labels(), QStringList({"CPU", "Pamięć", "Dysk"}));
}

TEST_F(FlightRecorderCardTest, ASlowReadNeverHoldsTheMainThreadAndALeftWindowsAnswerIsDropped)
{
    ASSERT_TRUE(eventually([&] { return listSize() == 4; }));
    recorder.hold(true);
    // Segment 3 is the 24-hour window, whose read now waits on the latch.
    QTest::mouseClick(card->windowPicker(), Qt::LeftButton, {},
                      card->windowPicker()->segmentRect(3).center().toPoint());
    EXPECT_EQ(card->selectedWindow(), FlightTimeWindow::twentyFourHours);
    EXPECT_FALSE(card->frames().has_value()) << "the 15m frames are gone at once";
    EXPECT_FALSE(card->chart()->isVisible());
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    EXPECT_TRUE(eventually([&] { return fired; }, 500)) << "the event loop keeps running";

    // Left for 1h while the 24h read is held: its answer must not be charted.
    QTest::mouseClick(card->windowPicker(), Qt::LeftButton, {},
                      card->windowPicker()->segmentRect(2).center().toPoint());
    recorder.hold(false);
    ASSERT_TRUE(eventually([&] { return listSize() == 5; }));
    EXPECT_EQ(card->selectedWindow(), FlightTimeWindow::oneHour);
    // Time for a late 24-hour answer, which would make the list 6 long.
    QTest::qWait(50);
    EXPECT_EQ(listSize(), 5U);
}

TEST_F(FlightRecorderCardTest, DestroyingTheCardDuringAReadIsClean)
{
    ASSERT_TRUE(eventually([&] { return listSize() == 4; }));
    recorder.hold(true);
    // A new revision makes the card read again; the wait for started == 2 makes sure that this
    // read has reached the recorder before the card goes.
    store().setFlightRecorderRevision(store().flightRecorderRevision() + 1);
    ASSERT_TRUE(eventually([&] { return recorder.started == 2; }));
    delete card;
    card = nullptr;
    EXPECT_TRUE(eventually([&] { return recorder.stopped == 1; })) << "the read was asked to stop";
    // Runs the event loop a little longer, so that anything still queued for the deleted card
    // would be delivered now.
    QTest::qWait(20);
}

TEST_F(FlightRecorderCardTest, HoverPinAndTheRevisionsBetween)
{
    ASSERT_TRUE(eventually([&] { return listSize() == 4; }));
    LiveAreaChartView* chart = card->chart();
    const QRectF plot = chart->plotRect();
    // Four frames span the plot with three equal steps, so frame 1 lies a third of the way across
    // and frame 2 two thirds.
    const auto pointAt = [&](int index) {
        return QPoint(static_cast<int>(plot.left() + plot.width() * index / 3.0), static_cast<int>(plot.center().y()));
    };
    QTest::mouseMove(chart, pointAt(1));
    ASSERT_TRUE(eventually([&] { return card->scrubState().hoveredIndex() == 1; }));
    EXPECT_TRUE(card->panel()->headerText().startsWith("Preview ("));
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointAt(1));
    EXPECT_TRUE(card->panel()->headerText().startsWith("Past Snapshot ("));
    // The pin is kept as a time, not an index. Frames are stamped back from the nowMs of their
    // read, so after a new read the same index can stand for another moment.
    const std::int64_t pinned = *card->scrubState().pinnedTimestampMs();
    // More revisions: the pinned time stays.
    for (int i = 0; i < 3; ++i) {
        store().setFlightRecorderRevision(store().flightRecorderRevision() + 1);
        QTest::qWait(30);
    }
    EXPECT_EQ(card->panel()->content().frame->timestampMs, pinned);
    QTest::mouseClick(card->panel()->unpinButton(), Qt::LeftButton);
    EXPECT_FALSE(card->scrubState().isPinned());

    // Metric keeps the indices; a window change clears them.
    QTest::mouseMove(chart, pointAt(2));
    ASSERT_TRUE(eventually([&] { return card->scrubState().hoveredIndex() == 2; }));
    // Another metric charts the same frames, so the index still means the same moment. Another
    // window brings another list, where an old index would point at an unrelated frame.
    card->selectMetric(FlightMetricKind::disk);
    EXPECT_EQ(card->scrubState().hoveredIndex(), 2);
    EXPECT_EQ(card->chart()->color(), card->accent());
    card->selectWindow(FlightTimeWindow::oneMinute);
    EXPECT_FALSE(card->scrubState().hoveredIndex().has_value());
    EXPECT_FALSE(card->scrubState().stickyHoverIndex().has_value());
}

}
}
