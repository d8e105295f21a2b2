/*
 * Registers two gallery pictures of the overview page, one as it stands and one with a pinned
 * spike. The second fills the scene's flight recorder first, then builds the same page and drives
 * it with mouse events, so the frames must be recorded before the chart is asked for positions.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightRecorderCard.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QScrollArea>
#include <QTest>

namespace orvantis::test {
namespace {

std::unique_ptr<OverviewView> page(GalleryScene& scene)
{
    auto made = std::make_unique<OverviewView>(scene.store);
    made->resize(1094, 1750);
    return made;
}

// The last quarter hour with one spike whose processes the pinned snapshot shows.
std::unique_ptr<QWidget> pinnedSpike(GalleryScene& scene)
{
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    for (int i = 0; i < 120; ++i) {
        FlightFrame frame;
        // Frames are 5 s apart, from 600 s ago to 5 s ago; the spike at i = 70 is 250 s old.
        frame.timestampMs = nowMs - (120 - i) * 5000;
        frame.hostId = scene.store.activeHostStorageKey();
        // Away from the spike the load wanders between 18 and 28: i = 3 gives 18 + 21 % 11 = 28.
        frame.cpuTotal = i == 70 ? 96 : static_cast<float>(18 + (i * 7) % 11);
        frame.memUsedMB = 6144;
        frame.diskReadMBps = 3.5f;
        frame.topCPU = {{4242, "spike-burner", 87.5}, {77, "firefox-esr", 9.2}, {1, "systemd", 0.4}};
        if (i != 70)
            frame.topCPU = {{77, "firefox-esr", 9.2}};
        scene.store.flightRecorder().record(frame);
    }
    auto made = page(scene);
    made->show();
    FlightRecorderCard* card = made->flightRecorderCard();
    // The position below counts on all 120 frames, which make 119 gaps.
    waitUntil([&] { return card->frames() && card->frames()->size() == 120; });
    const QRectF plot = card->chart()->plotRect();
    const QPoint spike(static_cast<int>(plot.left() + plot.width() * 70 / 119.0 + 0.5), static_cast<int>(plot.center().y()));
    QTest::mouseMove(card->chart(), spike);
    // The click pins the frame under the pointer; moving off to the card's header afterwards
    // leaves the pin alone to hold the snapshot.
    QTest::mouseClick(card->chart(), Qt::LeftButton, {}, spike);
    QTest::mouseMove(card, QPoint(card->width() / 2, 8));
    return made;
}

ORVANTIS_GALLERY_ENTRY(overviewLive, "overview", [](GalleryScene& scene) -> std::unique_ptr<QWidget> { return page(scene); });
ORVANTIS_GALLERY_ENTRY(overviewPinned, "overview-pinned-spike", pinnedSpike);

}
}
