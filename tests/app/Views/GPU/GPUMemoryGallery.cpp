/*
 * Registers gallery entries for the GPU and memory pages, each pairing a name with a function that
 * builds a widget over the scene's store. The GPU entries also name a function that supplies the
 * recording, while the memory entries run on the default one. By the time a build function runs,
 * the gallery test has filled the store from the recording and stopped it, so a page is built from
 * settled data.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/GPU/GPUPerformanceView.hpp"
#include "app/Views/Memory/MemoryChartCard.hpp"
#include "app/Views/Memory/MemoryPerformanceView.hpp"
#include "tests/app/Views/GPU/GPURecordings.hpp"
#include "tests/app/support/Gallery.hpp"

#include <QTest>

namespace orvantis::test {
namespace {

std::unique_ptr<QWidget> gpuPage(GalleryScene& scene)
{
    auto made = std::make_unique<GPUPerformanceView>(scene.store);
    made->resize(1094, 760);
    return made;
}

// A saved host shown from its recorded session: the store as a connection leaves it.
std::unique_ptr<QWidget> savedHostGpuPage(GalleryScene& scene)
{
    // Only the active ID is set: no host entry is saved and no connection is opened here.
    scene.store.setActiveRemoteHostID(UUID::random());
    return gpuPage(scene);
}

std::unique_ptr<QWidget> memoryPage(GalleryScene& scene)
{
    auto made = std::make_unique<MemoryPerformanceView>(scene.store);
    made->resize(1094, 1120);
    return made;
}

// Two minutes of frames with one spike, pinned, and the pointer resting elsewhere.
std::unique_ptr<QWidget> pinnedMemoryFrame(GalleryScene& scene)
{
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    // Shifting by 20 turns bytes into MiB, so each frame's use below is a share of the recorded
    // host's own total.
    const float total = static_cast<float>(scene.store.hardware().totalMemoryBytes >> 20);
    for (int i = 0; i < 50; ++i) {
        FlightFrame frame;
        frame.timestampMs = nowMs - (50 - i) * 1000;
        frame.hostId = scene.store.activeHostStorageKey();
        // Frame 31 jumps to 82 % of memory. The others ripple between 45 % and 46.2 %, as i % 7
        // adds at most 6 * 0.002.
        frame.memUsedMB = total * (i == 31 ? 0.82F : 0.45F + 0.002F * static_cast<float>(i % 7));
        frame.topMemory = {{77, "firefox-esr", 1526}, {1, "systemd", 12}};
        // The heavy process goes in front of the list and exists in this frame alone, so the
        // pinned details differ from those of its neighbours.
        if (i == 31)
            frame.topMemory.insert(frame.topMemory.begin(), {4242, "memory-hog", 5150});
        scene.store.flightRecorder().record(frame);
    }
    auto made = memoryPage(scene);
    made->show();
    MemoryChartCard* card = static_cast<MemoryPerformanceView*>(made.get())->chartCard();
    // The click position below counts on 50 loaded frames, so wait until the card holds exactly
    // that many.
    waitUntil([&] { return card->frames() && card->frames()->size() == 50; });
    const QRectF plot = card->chart()->plotRect();
    // Fifty evenly spaced frames leave 49 gaps, so frame 31 lies 31/49, about 63 %, across the
    // plot. Adding 0.5 rounds to the nearest pixel.
    const QPoint spike(static_cast<int>(plot.left() + plot.width() * 31 / 49.0 + 0.5), static_cast<int>(plot.center().y()));
    QTest::mouseMove(card->chart(), spike);
    QTest::mouseClick(card->chart(), Qt::LeftButton, {}, spike);
    QTest::mouseMove(card, QPoint(card->width() / 2, 8));
    return made;
}

std::unique_ptr<QWidget> memoryBreakdown(GalleryScene& scene)
{
    auto made = memoryPage(scene);
    // The cast holds because memoryPage makes a MemoryPerformanceView and only returns it as a
    // QWidget.
    static_cast<MemoryPerformanceView*>(made.get())->chartCard()->selectMode(MemoryChartMode::breakdown);
    return made;
}

ORVANTIS_GALLERY_ENTRY_WITH(gpuAmd, "gpu-amd", [] { return recordingWithGpu(RecordedGpu::amd); }, gpuPage);
ORVANTIS_GALLERY_ENTRY_WITH(gpuIntel, "gpu-intel", [] { return recordingWithGpu(RecordedGpu::intel); }, gpuPage);
ORVANTIS_GALLERY_ENTRY_WITH(gpuNvidia, "gpu-nvidia", [] { return recordingWithGpu(RecordedGpu::nvidia); }, gpuPage);
ORVANTIS_GALLERY_ENTRY_WITH(gpuNone, "gpu-none", [] { return recordingWithGpu(RecordedGpu::none); }, gpuPage);
ORVANTIS_GALLERY_ENTRY_WITH(gpuNvidiaServer, "gpu-saved-nvidia-server", nvidiaServerSession, savedHostGpuPage);
ORVANTIS_GALLERY_ENTRY_WITH(gpuMacHost, "gpu-saved-macos-host", macHostSession, savedHostGpuPage);
ORVANTIS_GALLERY_ENTRY(memoryLive, "memory", memoryPage);
ORVANTIS_GALLERY_ENTRY(memoryPinned, "memory-pinned-frame", pinnedMemoryFrame);
// Resizing after the pin shows how a page that already has a pinned frame lays itself out at a
// smaller width.
ORVANTIS_GALLERY_ENTRY(memoryPinnedNarrow, "memory-pinned-frame-narrow", [](GalleryScene& scene) {
    auto made = pinnedMemoryFrame(scene);
    made->resize(814, 1200);
    return made;
});
ORVANTIS_GALLERY_ENTRY(memoryBreakdownMode, "memory-breakdown", memoryBreakdown);

}
}
