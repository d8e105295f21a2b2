/*
 * Drives the complete disk page over a store that the fixture never starts, so the tests supply
 * the data themselves. The usual path is to set values in the store, let the event loop run so
 * that the page refreshes, and then read what the header, cards and chart show. Reading without
 * that step would see the previous state. The later tests also send mouse events to the chart to
 * check the hover and pin state, first over recorded frames and then over the live history.
 */
#include "app/Views/Disk/DiskPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Components/LiveDualAreaChartView.hpp"
#include "app/Views/Disk/DiskHeader.hpp"
#include "app/Views/Disk/DiskHealthCard.hpp"
#include "app/Views/Disk/DiskThroughputCard.hpp"
#include "app/Views/Disk/DiskVolumesCard.hpp"
#include "core/Collectors/DiskMetricsCollector.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <COrvantisIOKit.h>

#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace orvantis {
namespace {

// A drive's SMART log page from the fixtures, through the real parser.
NVMeSMARTInfo smartFromFixture(const std::string& name)
{
    const std::string page = linux_text::readFile(test::fixturePath("nvme-health-logs/" + name)).value();
    OrvantisNVMeSMART record;
    std::memset(&record, 0, sizeof record);
    // The parser must accept the page as it was recorded, including the one from the failing
    // drive.
    EXPECT_TRUE(orvantis_parse_nvme_smart_log(reinterpret_cast<const std::uint8_t*>(page.data()), page.size(), &record));
    auto info = DiskMetricsCollector::nvmeSMARTInfo(record);
    EXPECT_TRUE(info.has_value());
    // Set by hand, as the log page carries no model name; the header's line is compared with it
    // below.
    info->productName = "Recorded NVMe 1TB";
    return *info;
}

class DiskPerformanceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store().setLanguageSetting(AppLanguage::english);
        page = std::make_unique<DiskPerformanceView>(store());
        page->resize(1094, 900);
        page->show();
        // The page has to be on screen, because a hidden one does not refresh.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }
    TelemetryStore& store() { return *views.store; }
    // Store changes reach the page through the event loop. The second pass handles work that was
    // queued while the first one ran.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    test::ViewStore views;
    std::unique_ptr<DiskPerformanceView> page;
};

TEST_F(DiskPerformanceViewTest, SmartRecordsOfTheFixturesAndTheFallbacks)
{
    ThermalSnapshot thermal;
    thermal.ssdCelsius = 40;
    // Stays set for the whole test: it must be ignored while a record exists and used once the
    // record is gone.
    store().setCurrentThermal(thermal);
    store().setNvmeSMART(smartFromFixture("healthy.bin"));
    settle();
    DiskHeader* header = page->header();
    DiskHealthCard* card = page->healthCard();
    EXPECT_EQ(header->healthBadge()->text(), "Health 97%");
    // isHidden() reports the badge's own state, whatever the visibility of its parents.
    EXPECT_FALSE(header->healthBadge()->isHidden());
    // 310 K from the drive, not the thermal snapshot's 40 °C.
    EXPECT_EQ(header->temperatureBadge()->text(), "37 °C");
    EXPECT_EQ(header->titleBlock()->line(), "Recorded NVMe 1TB");
    ASSERT_TRUE(card->showsRecord());
    EXPECT_EQ(card->lifespanText(), "97%");
    // The bar shows the remaining life, 1 − 0.03, and not the used share.
    EXPECT_DOUBLE_EQ(card->lifespanBar()->fraction(), 0.97);
    EXPECT_EQ(card->tile(4).second, "5678 h");
    EXPECT_EQ(card->tile(5).second, "1234 / 0");

    // The failing drive reports no temperature: no badge, though the thermal snapshot has one.
    store().setNvmeSMART(smartFromFixture("failing.bin"));
    settle();
    EXPECT_TRUE(header->temperatureBadge()->isHidden());
    EXPECT_EQ(header->healthBadge()->text(), "Health 0%");
    EXPECT_EQ(card->tile(2).second, "—");

    // With the record gone the thermal snapshot's 40 °C takes over, while the health badge and
    // product name have no second source.
    store().setNvmeSMART(std::nullopt);
    settle();
    EXPECT_TRUE(header->healthBadge()->isHidden());
    EXPECT_EQ(header->temperatureBadge()->text(), "40 °C");
    EXPECT_EQ(header->titleBlock()->line(), "—");
    EXPECT_FALSE(card->showsRecord());
    EXPECT_EQ(card->emptyText(), "NVMe SMART attributes are unavailable for this storage controller.");
    EXPECT_EQ(card->subtitle(), "Hardware NVMe controller telemetry");
    EXPECT_EQ(page->volumesCard()->title(), "Volumes & Session I/O");

    // The language changes while the page is open, so existing widgets must renew their texts.
    store().setLanguageSetting(AppLanguage::polish);
    settle();
    EXPECT_EQ(header->titleBlock()->title(), "Dysk i kondycja SSD");
    EXPECT_EQ(card->emptyText(), "Brak dostępnych odczytów NVMe SMART dla tego dysku.");
}

TEST_F(DiskPerformanceViewTest, VolumeRowsAreKeptByMountPathAndHiddenPagesDoNothing)
{
    constexpr std::uint64_t gib = 1ULL << 30;
    store().setVolumes({{"/", "Root (/)", "/", 100 * gib, 40 * gib, 0, true},
                        {"/home", "home", "/home", 200 * gib, 20 * gib, 0, false}});
    settle();
    ASSERT_EQ(page->volumesCard()->rows().size(), 2u);
    VolumeRowView* home = page->volumesCard()->row("/home");
    ASSERT_NE(home, nullptr);
    // 20 of 200 GiB are available, so 0.9 is used.
    EXPECT_EQ(home->bar()->fraction(), 0.9);

    const int before = page->refreshCount();
    // /home moves from second place to first, "/" disappears and a new path arrives, which covers
    // keeping, removing and adding a row in one update.
    store().setVolumes({{"/home", "home", "/home", 200 * gib, 100 * gib, 0, false},
                        {"/mnt/<b>x</b>", "<b>x</b>\nline", "/mnt/<b>x</b>", 10 * gib, 5 * gib, 0, false}});
    store().setCurrentDisk(DiskIOSnapshot{});
    settle();
    // Two setters ran before the event loop did, and they are merged into a single refresh.
    EXPECT_EQ(page->refreshCount(), before + 1);
    const auto rows = page->volumesCard()->rows();
    ASSERT_EQ(rows.size(), 2u);
    // Same widget as before although its index went from 1 to 0: rows are matched by mount path,
    // not by position. Its bar is updated in place.
    EXPECT_EQ(rows[0], home);
    EXPECT_EQ(home->bar()->fraction(), 0.5);
    EXPECT_EQ(page->volumesCard()->row("/"), nullptr);
    // Outside names show literally on one line.
    EXPECT_EQ(rows[1]->row().name, "<b>x</b> line");

    page->hide();
    store().setVolumes({});
    settle();
    // The change made while hidden costs no refresh. Showing the page then catches up with exactly
    // one, and the emptied list appears.
    EXPECT_EQ(page->refreshCount(), before + 1);
    page->show();
    settle();
    EXPECT_EQ(page->refreshCount(), before + 2);
    EXPECT_TRUE(page->volumesCard()->rows().empty());
}

TEST_F(DiskPerformanceViewTest, HoverPinAndWindowChangeOverRecordedFrames)
{
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    for (int i = 0; i < 40; ++i) {
        FlightFrame frame;
        // Frames are 40 s to 1 s old, so all 40 fall inside the one-minute window.
        frame.timestampMs = nowMs - (40 - i) * 1000;
        frame.hostId = store().activeHostStorageKey();
        // The read rate equals the index, so a readout of 30.0 MB/s proves that frame 30 was hit.
        frame.diskReadMBps = static_cast<float>(i);
        frame.diskWriteMBps = 1.5f;
        frame.topDisk = {{4242, "dd", 1048576.0 * i}};
        store().flightRecorder().record(frame);
    }
    DiskThroughputCard* card = page->throughputCard();
    // The page asks for the window when it comes on screen; a new revision asks again.
    store().setFlightRecorderRevision(store().flightRecorderRevision() + 1);
    // The frames are not there as soon as the revision changes, so the test polls for them before
    // it touches the chart.
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return card->frames() && card->frames()->size() == 40;
    }));
    EXPECT_EQ(card->subtitle(), "Window 1m · 40 frames (click chart to pin snapshot)");
    EXPECT_TRUE(card->readout().isEmpty());

    LiveDualAreaChartView* chart = card->chart();
    const QRectF plot = chart->plotRect();
    // 40 samples are 39 steps apart, so index 30 lies at 30/39, about 77% of the plot width. The
    // 0.5 rounds to the nearest pixel, since the cast alone would cut off the fraction.
    const auto pointOf = [&](int index) {
        return QPoint(static_cast<int>(plot.left() + plot.width() * index / 39.0 + 0.5), static_cast<int>(plot.center().y()));
    };
    QTest::mouseMove(chart, pointOf(30));
    settle();
    EXPECT_TRUE(card->readout().startsWith("R: 30.0 MB/s · W: 1.5 MB/s · ")) << card->readout().toStdString();
    // Hovering fills the readout but does not pin the panel.
    EXPECT_FALSE(card->panel()->content().isPinned);

    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(30));
    settle();
    // The pin is held by the scrub state and shown by the panel, so both are checked.
    EXPECT_TRUE(card->scrub().isPinned());
    EXPECT_TRUE(card->panel()->content().isPinned);
    // The pin wins over the hover.
    QTest::mouseMove(chart, pointOf(10));
    settle();
    EXPECT_TRUE(card->readout().startsWith("R: 30.0 MB/s")) << card->readout().toStdString();
    // Another sample moves the pin; the same one again takes it away.
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(10));
    settle();
    // 10.0 is the rate of frame 10, so the panel has followed the pin to the new sample.
    EXPECT_EQ(card->panel()->content().frame->diskReadMBps, 10.0f);
    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(10));
    settle();
    EXPECT_FALSE(card->scrub().isPinned());

    QTest::mouseClick(chart, Qt::LeftButton, {}, pointOf(20));
    // Confirms there is a pin to lose; otherwise the checks after the window change would pass for
    // nothing.
    ASSERT_TRUE(card->scrub().isPinned());
    // Pin and hover are indices into the frames of the old window and would point at other samples
    // in the new one, so all three are dropped along with the readout.
    card->selectWindow(FlightTimeWindow::fifteenMinutes);
    settle();
    EXPECT_FALSE(card->scrub().isPinned());
    EXPECT_FALSE(card->scrub().hoveredIndex());
    EXPECT_FALSE(card->scrub().stickyHoverIndex());
    EXPECT_TRUE(card->readout().isEmpty());
}

TEST_F(DiskPerformanceViewTest, LiveFallbackShowsTheHoveredPointAndNeverPins)
{
    // No frames are recorded in this test, so the card draws the store's history points instead.
    std::vector<TelemetryHistoryPoint> history(10);
    for (int i = 0; i < 10; ++i) {
        history[static_cast<std::size_t>(i)].id = i;
        history[static_cast<std::size_t>(i)].diskReadMBps = i * 2.0;
    }
    store().setHistory(history);
    settle();
    DiskThroughputCard* card = page->throughputCard();
    EXPECT_EQ(card->subtitle(), "Live block read and write transfer rates");
    const QRectF plot = card->chart()->plotRect();
    // Ten points are nine steps apart. Index 4, counted from zero, lies at 4/9 of the width and
    // has a read rate of 4 · 2 = 8 MB/s.
    const QPoint fourth(static_cast<int>(plot.left() + plot.width() * 4 / 9.0 + 0.5), static_cast<int>(plot.center().y()));
    QTest::mouseMove(card->chart(), fourth);
    settle();
    EXPECT_EQ(card->readout(), "R: 8.0 MB/s · W: 0.0 MB/s");
    // A history point is not a recorded frame, so the click leaves the scrub unpinned and the
    // panel without a frame.
    QTest::mouseClick(card->chart(), Qt::LeftButton, {}, fourth);
    settle();
    EXPECT_FALSE(card->scrub().isPinned());
    EXPECT_FALSE(card->panel()->content().frame.has_value());
}

}
}
