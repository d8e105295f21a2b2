/*
 * Builds sample disk pages for a gallery of named scenes: with a SMART record, without one, and
 * with a pinned frame. A scene fills its store first and then creates the page over it. The pinned
 * scene goes further: it records frames, shows the page, waits until the chart holds them and
 * clicks the burst, in that order, because a click can pin a frame only once the frames are
 * loaded.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/LiveDualAreaChartView.hpp"
#include "app/Views/Disk/DiskPerformanceView.hpp"
#include "app/Views/Disk/DiskThroughputCard.hpp"
#include "core/Collectors/DiskMetricsCollector.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/Gallery.hpp"

#include <COrvantisIOKit.h>

#include <QTest>

#include <cstring>

namespace orvantis::test {
namespace {

// Runs a recorded health log page through the same parser and conversion as the collector's
// records. The NVMe health log holds no model name or firmware revision, so both are filled in
// here.
void addSmart(TelemetryStore& store)
{
    const std::string page = linux_text::readFile(fixturePath("nvme-health-logs/healthy.bin")).value();
    OrvantisNVMeSMART record;
    // Zeroing gives a defined value to whatever the parser leaves unwritten.
    std::memset(&record, 0, sizeof record);
    orvantis_parse_nvme_smart_log(reinterpret_cast<const std::uint8_t*>(page.data()), page.size(), &record);
    std::optional<NVMeSMARTInfo> smart = DiskMetricsCollector::nvmeSMARTInfo(record);
    if (smart) {
        smart->productName = "Recorded NVMe SSD 1TB";
        smart->firmwareRevision = "2B7QCXE7";
    }
    store.setNvmeSMART(smart);
}

void addVolumes(TelemetryStore& store)
{
    constexpr std::uint64_t gib = 1ULL << 30;
    // The numbers are total, available and purgeable bytes. Used space comes to about 74%, 91% and
    // 9%, so /home shows the critical colour while the other two stay below the 75% warning step.
    store.setVolumes({{"/", "Root (/)", "/", 468 * gib, 121 * gib, 0, true},
                      {"/home", "home", "/home", 915 * gib, 80 * gib, 2 * gib, true},
                      {"/media/backup", "backup", "/media/backup", 1863 * gib, 1700 * gib, 0, false}});
}

std::unique_ptr<QWidget> page(GalleryScene& scene, bool withSmart)
{
    if (withSmart)
        addSmart(scene.store);
    else
        scene.store.setNvmeSMART(std::nullopt);
    addVolumes(scene.store);
    auto made = std::make_unique<DiskPerformanceView>(scene.store);
    made->resize(1094, 1000);
    return made;
}

// A quarter hour of frames with one write burst, pinned.
std::unique_ptr<QWidget> pinned(GalleryScene& scene)
{
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    for (int i = 0; i < 120; ++i) {
        FlightFrame frame;
        // Frame 0 is 600 s old and frame 119 is 5 s old, so all 120 fit the fifteen-minute window
        // selected below.
        frame.timestampMs = nowMs - (120 - i) * 5000;
        frame.hostId = scene.store.activeHostStorageKey();
        frame.cpuTotal = 20;
        frame.diskReadMBps = static_cast<float>(4 + (i * 7) % 9);
        // Background writes stay between 2 and 6 MB/s, which makes frame 80 stand out.
        frame.diskWriteMBps = i == 80 ? 310.0f : static_cast<float>(2 + (i * 3) % 5);
        frame.topDisk = {{5150, "dd", 300.0}, {77, "firefox-esr", 2.5}, {412, "systemd-journald", 0.06}};
        scene.store.flightRecorder().record(frame);
    }
    auto made = page(scene, true);
    made->show();
    auto* view = static_cast<DiskPerformanceView*>(made.get());
    DiskThroughputCard* card = view->throughputCard();
    card->selectWindow(FlightTimeWindow::fifteenMinutes);
    // Polling also runs pending Qt events, so the card can take up the frames while this waits.
    waitUntil([&] {
        QCoreApplication::processEvents();
        return card->frames() && card->frames()->size() == 120;
    });
    const QRectF plot = card->chart()->plotRect();
    // 120 points are 119 steps apart, so frame 80 lies at 80/119, about 67% of the plot width.
    // Adding 0.5 before the cast rounds to the nearest pixel.
    const QPoint burst(static_cast<int>(plot.left() + plot.width() * 80 / 119.0 + 0.5), static_cast<int>(plot.center().y()));
    QTest::mouseMove(card->chart(), burst);
    QTest::mouseClick(card->chart(), Qt::LeftButton, {}, burst);
    // Moves the pointer to the top edge of the card, so the picture shows the pin and not a hover.
    QTest::mouseMove(card, QPoint(card->width() / 2, 8));
    return made;
}

ORVANTIS_GALLERY_ENTRY(diskWithSmart, "disk", [](GalleryScene& scene) { return page(scene, true); });
ORVANTIS_GALLERY_ENTRY(diskWithoutSmart, "disk-no-smart", [](GalleryScene& scene) { return page(scene, false); });
ORVANTIS_GALLERY_ENTRY(diskPinned, "disk-pinned-frame", pinned);

}
}
