// The overview's flight card in the real main window on the fixture's X desktop, driven by the X
// pointer through xdotool: hover previews a frame, the panel keeps it, leaving both returns to live, a
// click pins.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightRecorderCard.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/integration/X11TestSupport.hpp"
#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// Checks the condition before the first wait, so one that already holds returns at once. Between
// checks qWait runs the event loop, which delivers the pointer events and timers the card depends
// on.
bool qWaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Turns a point inside the widget into screen coordinates, since xdotool moves the real pointer. A
// failed ASSERT leaves only this helper, and the calling test goes on.
void pointerTo(QWidget* widget, QPoint local)
{
    const QPoint global = widget->mapToGlobal(local);
    const auto result = test::runProgram({"xdotool", "mousemove", "--sync", std::to_string(global.x()),
                                          std::to_string(global.y())});
    ASSERT_EQ(result.exitCode, 0);
}

TEST(OverviewFlightOnX, PreviewKeepLiveAndPinThroughTheRealPointer)
{
    auto client = test::openFixtureDesktop();
    ASSERT_TRUE(client);
    test::StoreFixture fixture;
    auto store = fixture.makeStore(4);
    store->setLanguageSetting(AppLanguage::english);
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    // Frames lie one second apart, from 100 s ago (i = 0) to 1 s ago (i = 99), so a timestamp
    // identifies one frame.
    for (int i = 0; i < 100; ++i) {
        FlightFrame frame = test::leanFlightFrame(nowMs - (100 - i) * 1000, "local", static_cast<float>(10 + i % 7));
        frame.topCPU = {{1000 + i, "worker", 5}};
        store->flightRecorder().record(frame);
    }
    MainWindowView window(*store, [] {});
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return !client->windowsOf(::getpid()).empty(); }));
    auto* page = qobject_cast<OverviewView*>(window.page());
    ASSERT_NE(page, nullptr);
    FlightRecorderCard* card = page->flightRecorderCard();
    // The frames pointer is tested first because it may still be null while the card loads.
    ASSERT_TRUE(qWaitUntil([&] { return card->frames() && card->frames()->size() == 100; }));
    // The pointer can only hover over what is on screen. The short wait lets scrolling and layout
    // finish before positions are taken.
    page->scrollArea()->ensureWidgetVisible(card);
    QTest::qWait(200);

    LiveAreaChartView* chart = card->chart();
    const QRectF plot = chart->plotRect();
    // A hundred evenly spaced frames have 99 gaps, so 40/99 of the width aims at frame 40: 400
    // pixels into a plot 990 wide. The exact frame is not asserted; later checks compare with
    // whichever one was previewed.
    const QPoint sample(static_cast<int>(plot.left() + plot.width() * 40 / 99.0), static_cast<int>(plot.center().y()));
    FlightSnapshotPanel* panel = card->panel();

    pointerTo(chart, sample);
    ASSERT_TRUE(qWaitUntil([&] { return panel->headerText().startsWith("Preview ("); }))
        << panel->headerText().toStdString();
    const std::int64_t previewed = panel->content().frame->timestampMs;

    pointerTo(panel, QPoint(panel->width() - 30, panel->height() / 2));
    // That nothing changes can't be polled for, so a fixed wait gives a delayed return to live the
    // time to show itself.
    QTest::qWait(500);
    EXPECT_TRUE(panel->headerText().startsWith("Preview (")) << "kept while over the panel";
    EXPECT_EQ(panel->content().frame->timestampMs, previewed);

    // This point near the card's top edge is meant to lie outside both chart and panel, the
    // condition for going back to live.
    pointerTo(card, QPoint(card->width() / 3, 12));
    EXPECT_TRUE(qWaitUntil([&] { return panel->headerText().startsWith("Live ("); }, 1000))
        << panel->headerText().toStdString();

    pointerTo(chart, sample);
    ASSERT_TRUE(qWaitUntil([&] { return panel->headerText().startsWith("Preview ("); }));
    // The click lands wherever the pointer is, so the preview must be showing again first. Pinning
    // has to keep the frame previewed at this same point earlier.
    ASSERT_EQ(test::runProgram({"xdotool", "click", "1"}).exitCode, 0);
    EXPECT_TRUE(qWaitUntil([&] { return panel->headerText().startsWith("Past Snapshot ("); }))
        << panel->headerText().toStdString();
    EXPECT_EQ(panel->content().frame->timestampMs, previewed);
}

}
}
