/*
 * Runs the real GPU page over a store fed from recordings and compares its header, badges, bars
 * and tiles with what a user should see. The fixture starts the store, waits for samples and shows
 * the page. Tests then change the store and call refreshNow before they look again. Bar lengths
 * are read back from painted pixels, so the painting is tested along with the numbers. The last
 * test stands apart and checks on the screen itself that a new page leaves nothing behind of the
 * one it replaces.
 */
#include "app/Views/GPU/GPUPerformanceView.hpp"

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/ChartReadout.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Components/PerformancePageHeader.hpp"
#include "app/Views/GPU/GPUSections.hpp"
#include "app/Views/Memory/MemoryPerformanceView.hpp"
#include "tests/app/Views/GPU/GPURecordings.hpp"
#include "tests/app/support/RecordedStore.hpp"
#include "tests/app/support/ViewStore.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

struct Expected {
    // Null in a default-made Expected, which the saved-host test uses to mark a host that has no
    // full set of expected values.
    const char* line;
    const char* figure;
    const char* engines;
    QStringList badges;
    // Both fills are shares of the bar's width from 0 to 1, not percents.
    double engineFill;
    double memoryFill;
    QStringList tiles;
};

class GPUPageTest : public ::testing::Test {
protected:
    // Can be called again within a test, but the page of the previous round has to be gone first,
    // because assigning the new store destroys the old one.
    void open(test::Recording recording)
    {
        recorded = test::makeRecordedStore(std::move(recording));
        store().setLanguageSetting(AppLanguage::english);
        store().start();
        ASSERT_TRUE(test::waitUntil([&] { return store().history().size() >= 3; }));
        show();
    }
    void show()
    {
        page = std::make_unique<GPUPerformanceView>(store());
        page->resize(1094, 800);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        // Brings the page up to date with the store now, so the checks that follow need not wait
        // for an update.
        page->refreshNow();
    }
    // The first star opens the unique_ptr and the second is RecordedStore's own operator. Valid
    // only after open() and until recorded is reset.
    TelemetryStore& store() { return **recorded; }

    static QStringList badgeTexts(const PerformancePageHeader& header)
    {
        QStringList texts;
        for (const auto& badge : header.content().badges)
            texts << badge.text;
        return texts;
    }
    // The share of a painted bar that shows its colour, probed along its middle row.
    static double paintedFill(QWidget& widget, QRectF bar, const QColor& color)
    {
        const QImage image = widget.grab().toImage();
        // The grabbed image is in device pixels while the bar is in logical units. At a ratio of
        // 2, a bar starting at 10 starts at image column 20.
        const double ratio = image.devicePixelRatio();
        const int y = static_cast<int>(bar.center().y() * ratio);
        int last = -1;
        for (int x = static_cast<int>(bar.left() * ratio); x < static_cast<int>(bar.right() * ratio); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Comparing hue lets shades of the colour count as filled. The saturation limit leaves
            // out near-grey pixels, whose hue means little.
            if (std::abs(pixel.hueF() - color.hueF()) < 0.08 && pixel.saturationF() > 0.25)
                last = x;
        }
        // The last matching column gives the length, which takes the fill to start at the left.
        // With a bar from 0 to 200 and a last match at 73, the share is 74 / 200 = 0.37. No match
        // at all gives 0.
        return last < 0 ? 0 : (last + 1 - bar.left() * ratio) / (bar.width() * ratio);
    }
    void expectPage(const Expected& expected)
    {
        const PerformancePageHeader& header = *page->header();
        EXPECT_EQ(header.content().line.toStdString(), expected.line);
        EXPECT_EQ(header.content().figure.toStdString(), expected.figure);
        EXPECT_EQ(header.content().detail.toStdString(), expected.engines);
        EXPECT_EQ(badgeTexts(header), expected.badges);
        EngineBarView& device = *page->metricsRow()->engineBars()[0];
        // The tolerance of 0.04 leaves room for pixel rounding and for the shape of the bar's
        // ends.
        EXPECT_NEAR(paintedFill(device, device.barRect(), Theme::gpuAccent()), expected.engineFill, 0.04);
        CapsuleBarView& memory = *page->metricsRow()->memoryBar();
        EXPECT_NEAR(paintedFill(memory, QRectF(memory.rect()), Theme::ramApp()), expected.memoryFill, 0.04);
        QStringList tiles;
        for (const StatTileView* tile : page->metricsRow()->tiles())
            tiles << tile->title() + QStringLiteral(": ") + tile->value();
        EXPECT_EQ(tiles, expected.tiles);
    }

    // Declared before the page so that it is destroyed after it: the page works on this store.
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<GPUPerformanceView> page;
};

TEST_F(GPUPageTest, EachRecordedGpuOfThisMachine)
{
    // The memory fill is memory in use over the total, so 1.00 of 7.98 GB gives about 0.125 and 1
    // of 15 GB gives 1/15. The Intel case has a name from the profile but no sample, so its
    // figures stay at zero or a dash.
    const struct {
        test::RecordedGpu gpu;
        Expected expected;
    } cases[] = {
        {test::RecordedGpu::amd,
         {"AMD Radeon GPU", "37.0%", "Renderer 37% · Tiler 13%", {"45 °C"}, 0.37, 0.125,
          {"In Use Memory: 1.00 GB", "Allocated (Driver): 1.00 GB", "Total VRAM: 7.98 GB", "GPU Temperature: 45.0 °C"}}},
        {test::RecordedGpu::nvidia,
         {"Tesla T4", "35.0%", "Renderer 35% · Tiler 12%", {"51 °C"}, 0.35, 1.0 / 15,
          {"In Use Memory: 1.00 GB", "Allocated (Driver): 1.00 GB", "Total VRAM: 15.00 GB", "GPU Temperature: 51.0 °C"}}},
        {test::RecordedGpu::intel,
         {"Intel Integrated GPU · No GPU telemetry", "0.0%", "Renderer 0% · Tiler 0%", {}, 0, 0,
          {"In Use Memory: 0 B", "Allocated (Driver): 0 B", "Total VRAM: —", "GPU Temperature: —"}}},
        {test::RecordedGpu::none,
         {"No GPU detected · No GPU telemetry", "0.0%", "Renderer 0% · Tiler 0%", {}, 0, 0,
          {"In Use Memory: 0 B", "Allocated (Driver): 0 B", "Total VRAM: —", "GPU Temperature: —"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::gpuRecordingName(c.gpu));
        open(test::recordingWithGpu(c.gpu));
        expectPage(c.expected);
        // The page goes before the store it was built on. Otherwise the next open() would replace
        // the store under a living page.
        page.reset();
        recorded.reset();
    }
}

TEST_F(GPUPageTest, SavedHostsKeepTheirOwnBranches)
{
    // This machine has no GPU here, so a GPU on the page can only come from the saved host.
    open(test::recordingWithGpu(test::RecordedGpu::none));
    const struct {
        const char* address;
        test::Recording recording;
        Expected expected;
        const char* memoryTitle;
    } cases[] = {
        {"gpu-box", test::nvidiaServerSession(),
         {"Tesla T4 · GPU (SSH)", "35.0%", "Renderer 35% · Tiler 12%", {"51 °C"}, 0.35, 1.0 / 15,
          {"In Use Memory: 1.00 GB", "Allocated (Driver): 1.00 GB", "Total VRAM: 15.00 GB", "GPU Temperature: 51.0 °C"}},
         "GPU Memory (VRAM)"},
        {"mac-mini", test::macHostSession(), {}, "GPU Memory (Unified Metal)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        test::RecordedRemote remote;
        remote.recording = c.recording;
        // The recording is registered under the address before the store connects, since the host
        // below is reached by that same address.
        recorded->factory->setRemote(c.address, remote);
        RemoteHostConfig host;
        host.id = UUID::random();
        host.displayName = c.address;
        host.host = c.address;
        host.user = "ops";
        store().addOrUpdateRemoteHost(host);
        store().connectToRemoteHost(host);
        // Being connected is not enough: the page needs samples from the host as well.
        ASSERT_TRUE(test::waitUntil([&] {
            return std::holds_alternative<connection_state::Connected>(store().connectionState().value) && store().history().size() >= 2;
        }));
        page->refreshNow();
        EXPECT_EQ(page->metricsRow()->memoryCard()->title().toStdString(), c.memoryTitle);
        // The macOS entry has no expected line, so it takes the other branch and is checked only
        // for what marks an Apple host.
        if (c.expected.line != nullptr) {
            // The agent's first GPU line, the second sample idles at 0 %.
            store().setCurrentGPU(c.recording.samples.front().gpu);
            // Load and temperature are taken from the same sample, so the 51 °C badge belongs to
            // the 35 % load.
            store().setCurrentThermal(c.recording.samples.front().thermal);
            page->refreshNow();
            expectPage(c.expected);
        } else {
            EXPECT_TRUE(store().isAppleHost());
            EXPECT_TRUE(page->header()->content().line.endsWith(QStringLiteral(" · Metal")));
            const auto& tiles = page->metricsRow()->tiles();
            EXPECT_EQ(tiles[2]->title(), "Metal Max Working Set");
            EXPECT_NE(tiles[2]->value(), "—");
        }
    }
}

TEST_F(GPUPageTest, HoverShowsTheSampleAndLeavingBringsTheLegendBack)
{
    open(test::recordingWithGpu(test::RecordedGpu::amd));
    GPUUtilizationCard& card = *page->utilizationCard();
    EXPECT_FALSE(card.readout()->showsPill());
    EXPECT_EQ(card.readout()->legendText(), "GPU Device");
    LiveAreaChartView& chart = *card.chart();
    const QRectF plot = chart.plotRect();
    // One pixel inside the right edge still counts as over the plot. The recording gives all its
    // samples the same GPU reading, so 37.0% is right whichever sample lies there.
    QTest::mouseMove(&chart, QPoint(static_cast<int>(plot.right() - 1), static_cast<int>(plot.center().y())));
    ASSERT_TRUE(card.readout()->showsPill());
    EXPECT_EQ(card.readout()->pillText(), "Load: 37.0%");
    QTest::mouseMove(page.get(), QPoint(2, 2));
    // Sent by hand, so that the chart gets a Leave event whether or not the simulated move above
    // causes one.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart, &leave);
    // The pill may go a moment after the event, so this waits rather than checking at once.
    EXPECT_TRUE(test::waitUntil([&] { return !card.readout()->showsPill(); }));

    // A language change retitles in place.
    store().setLanguageSetting(AppLanguage::polish);
    page->refreshNow();
    EXPECT_EQ(card.readout()->legendText(), "Urządzenie GPU");
    EXPECT_EQ(page->header()->content().title, "Procesor graficzny (GPU)");
    EXPECT_EQ(page->header()->content().figure, "37,0%");
}

TEST_F(GPUPageTest, HostileModelNamesStayOnOneLiteralLine)
{
    // The NVIDIA recording carries a GPU sample, which the loop below relies on when it
    // dereferences currentGPU().
    test::Recording recording = test::recordingWithGpu(test::RecordedGpu::nvidia);
    recording = test::withHostileNames(std::move(recording));
    open(recording);
    const QString recordedLine = page->header()->content().line;
    EXPECT_TRUE(recordedLine.startsWith(QStringLiteral("<b>x</b> two lines "))) << recordedLine.toStdString();
    EXPECT_TRUE(recordedLine.endsWith(QStringLiteral("Disk & SMART")));
    // Taken before the names change. If a long name could raise the minimum width, it would push
    // the whole page wider.
    const int minimum = page->header()->minimumSizeHint().width();
    for (const std::string& name : test::hostileNames()) {
        GPUSnapshot gpu = *store().currentGPU();
        gpu.modelName = name;
        store().setCurrentGPU(gpu);
        page->refreshNow();
        const QString line = page->header()->content().line;
        EXPECT_FALSE(line.contains(QChar('\n')));
        // U+202E is the right-to-left override, which would make the text after it display in
        // reverse.
        EXPECT_FALSE(line.contains(QChar(0x202E)));
        EXPECT_EQ(page->header()->minimumSizeHint().width(), minimum);
        // A name that wrapped onto a second line would show up as a difference in height.
        EXPECT_EQ(page->header()->height(), page->header()->sizeHint().height());
    }
    const std::string markup = "<b>Tesla</b> & <i>T4</i>";
    GPUSnapshot gpu = *store().currentGPU();
    gpu.modelName = markup;
    store().setCurrentGPU(gpu);
    page->refreshNow();
    EXPECT_EQ(page->header()->content().line.toStdString(), markup) << "shown literally";
}

}
}

namespace orvantis {
namespace {

// Paints the window's own background, as the main window paints its backdrop.
struct GreenHost : QWidget {
    // Plain green is easy to tell from leftovers of a page.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::green); }
};

TEST(DetailPageRepaint, ANewPageRepaintsWhatThePageBeforeItCovered)
{
    // Declared before the host, so the window and the page in it are destroyed while the store
    // still exists.
    test::ViewStore views;
    GreenHost host;
    host.resize(900, 760);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* before = new MemoryPerformanceView(*views.store);
    layout->addWidget(before);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Gives the memory page time to reach the screen. Without that there would be nothing old to
    // leave behind.
    QTest::qWait(100);
    layout->removeWidget(before);
    delete before;
    auto* page = new GPUPerformanceView(*views.store);
    layout->addWidget(page);
    page->show();
    QTest::qWait(300);
    // Below the GPU page's last card lies only the backdrop; the memory page had cards there.
    const QImage shown = host.screen()->grabWindow(host.winId()).toImage();
    const int below = page->metricsRow()->mapTo(&host, QPoint(0, page->metricsRow()->height())).y() + 12;
    // Makes sure the cards end above the probed row. Otherwise the test would compare a card's
    // pixels with green.
    ASSERT_LT(below, shown.height() - 4);
    for (const int x : {40, 300, 600})
        EXPECT_EQ(shown.pixelColor(x, shown.height() - 6).rgb(), QColor(Qt::green).rgb()) << x;
}

}
}
