// A day of recorded frames behind the overview's flight card: the 24-hour window finds a spike of
// twenty hours ago and the hover rule shows, keeps and drops its processes.

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightRecorderCard.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "core/Services/FlightRecorderSQLiteStore.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"
#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/TestSupport.hpp"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

// One frame a second for 24 hours: 24 × 3,600 = 86,400.
constexpr int frameCount = 86'400;
constexpr std::int32_t spikePid = 31337;

TEST(OverviewFlightDayTest, TheSpikeOfTwentyHoursAgoShowsItsProcessAndTheHoverRuleHolds)
{
    test::widgetApp();
    test::TemporaryFolder folder;
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    // Twenty hours are 72,000,000 ms, a whole number of the one-second steps below, so exactly one
    // frame lands on this time: i = 86,400 − 72,000 = 14,400. An offset that is not a multiple of
    // 1,000 ms would never match and the day would hold no spike.
    const std::int64_t spikeMs = nowMs - 20 * 3'600'000;
    {
        std::vector<FlightFrame> day;
        day.reserve(frameCount);
        for (int i = 0; i < frameCount; ++i) {
            // Runs from nowMs − 86,400,000 up to nowMs − 1,000, oldest first.
            const std::int64_t at = nowMs - static_cast<std::int64_t>(frameCount - i) * 1000;
            if (at == spikeMs) {
                FlightFrame spike = test::leanFlightFrame(at, "local", 99);
                // The heavier process stands first because the checks below read only the first
                // chip.
                spike.topCPU = {{spikePid, "spike-burner", 97.5}, {1, "init", 0.1}};
                day.push_back(spike);
            } else {
                day.push_back(test::leanFlightFrame(at, "local", 10));
            }
        }
        // The whole day goes in as one batch through a temporary, which is gone at the end of this
        // statement, before the telemetry store is built on the same folder.
        FlightRecorderSQLiteStore(folder.path() / "flight_recorder.sqlite").insertBatch(day);
    }

    TelemetryStoreEnvironment environment;
    // Settings live in the temporary folder too, so the language set below does not reach the
    // user's own configuration.
    environment.settings = std::make_shared<QSettings>(
        QString::fromStdString((folder.path() / "settings.conf").string()), QSettings::IniFormat);
    environment.dataFolder = folder.path();
    environment.flightPersistence = true;
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    environment.collectSystemProfile = [] {
        return SystemProfile("test", "test", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096, std::nullopt,
                             std::nullopt, std::nullopt);
    };
    HardwareInfo hardware("Test CPU", 8, 8, 16ULL << 30, {}, {}, 0, 0, 0, "x86_64", Instant{});
    // This test never calls start() on the store; the frames it looks for are the ones inserted
    // above.
    TelemetryStore store(hardware, std::move(environment));
    store.setLanguageSetting(AppLanguage::english);

    OverviewView page(store);
    page.resize(1104, 820);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    FlightRecorderCard* card = page.flightRecorderCard();
    QTest::mouseClick(card->windowPicker(), Qt::LeftButton, {}, card->windowPicker()->segmentRect(3).center().toPoint());
    ASSERT_EQ(card->selectedWindow(), FlightTimeWindow::twentyFourHours);
    // A day decoded row by row under the sanitizers takes a while when the index is not built yet.
    ASSERT_TRUE(test::waitUntil([&] { return card->frames() && !card->frames()->empty(); }, 240s));
    // 86,400 frames come down to 160, about 540 to each one kept, so a single-second spike
    // survives only if the thinning favours peaks.
    ASSERT_EQ(card->frames()->size(), 160U);

    const auto& frames = *card->frames();
    // Searched by exact timestamp, so the kept frame must still carry its recorded time, not one
    // averaged over its neighbours.
    const auto spike = std::ranges::find(frames, spikeMs, &FlightFrame::timestampMs);
    ASSERT_NE(spike, frames.end()) << "thinning keeps the peak";
    const int index = static_cast<int>(spike - frames.begin());

    LiveAreaChartView* chart = card->chart();
    const QRectF plot = chart->plotRect();
    // Frames are spread evenly by index, the first on the left edge and the last on the right, so
    // 160 frames make 159 gaps. Index 27, for example, lies at 27/159, about 17 % of the width.
    const QPoint onSpike(static_cast<int>(plot.left() + plot.width() * index / (frames.size() - 1.0)),
                         static_cast<int>(plot.center().y()));
    const QString t = FlightSnapshotText::time(spikeMs);
    // The header proves which second is shown and the first chip whose process it is. The empty
    // check has to come before chips[0] is read.
    const auto showsSpike = [&] {
        const auto chips = card->panel()->chips();
        return card->panel()->headerText() == "Preview (" + t + ") · click to pin" && !chips.empty() &&
               static_cast<FlightProcessChip*>(chips[0])->name() == "spike-burner";
    };

    QTest::mouseMove(chart, onSpike);
    ASSERT_TRUE(test::waitUntil(showsSpike, 20s)) << card->panel()->headerText().toStdString();

    // Off the chart onto the card's header: kept for 0.22 s, then live.
    QTest::mouseMove(card, QPoint(card->width() / 2, 10));
    // Checked straight after the move, before the 0.22 s can run out; the next line then waits for
    // the change to live.
    EXPECT_TRUE(showsSpike()) << "the sticky frame stays right after leaving";
    EXPECT_TRUE(test::waitUntil([&] { return card->panel()->headerText().startsWith("Live ("); }, 2s));

    // Onto the panel within the delay: kept as long as the pointer stays there.
    QTest::mouseMove(chart, onSpike);
    ASSERT_TRUE(test::waitUntil(showsSpike, 20s));
    QTest::mouseMove(card->panel(), QPoint(card->panel()->width() - 40, card->panel()->height() / 2));
    // 400 ms is well past the 0.22 s delay, so a timer still running from leaving the chart would
    // have switched the header to live by now.
    QTest::qWait(400);
    EXPECT_TRUE(showsSpike()) << "kept while over the panel";
    QTest::mouseMove(card, QPoint(card->width() / 2, 10));
    // One turn of the event loop and no wait: unlike leaving the chart, leaving the panel has no
    // grace period.
    QCoreApplication::processEvents();
    EXPECT_TRUE(card->panel()->headerText().startsWith("Live (")) << "dropped at once on leaving the panel";
}

}
}
