// The CPU page over the real store replaying recorded telemetry: the view state, the regions of each
// mode, the core grid and inspector, the sort menu, the tier strip on hybrid machines, the overall
// chart's live and recorded forms, many cores, and hostile names.

#include "app/Views/CPU/CPUPerformanceView.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/CPU/CPUControlsStrip.hpp"
#include "app/Views/CPU/CPUCoreInspector.hpp"
#include "app/Views/CPU/CPUCoreRegions.hpp"
#include "app/Views/CPU/CPUHeader.hpp"
#include "app/Views/CPU/CPUMetricsSection.hpp"
#include "app/Views/CPU/CPUOverallChartCard.hpp"
#include "app/Views/CPU/CPUTierStrip.hpp"
#include "app/Views/Components/CoreLoadBarChartView.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/Views/CPU/CPUTestData.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

namespace orvantis {
namespace {

// Holds one store and one page over it. A test calls open() first, because the other helpers
// dereference both pointers. After that it acts through clicks or setters, calls settle(), and
// compares the page with the store or with fixed texts.
class CPUPageTest : public ::testing::Test {
protected:
    // A store that has replayed a few samples of `recording`, then stopped; the page over it.
    void open(test::Recording recording, AppLanguage language = AppLanguage::english, bool sample = true,
              FlightWindowQuery::Runner runner = noFrames())
    {
        // This assignment destroys the store of an earlier call. A test that opens twice must
        // reset the page before the second call, or the old page would outlive the store it was
        // built over.
        recorded = test::makeRecordedStore(std::move(recording));
        // Set before the page exists, so its first texts are already in the wanted language.
        store().setLanguageSetting(language);
        if (sample) {
            store().start();
            // History, processes and the current sample are awaited together, because the tests
            // read all three. A failed ASSERT leaves just this function, not the calling test, and
            // it is also why the function returns void.
            ASSERT_TRUE(test::waitUntil([&] {
                return store().history().size() >= 3 && store().processCount() > 0 && store().currentCPU();
            }));
            // Once stopped, the replay no longer changes the sample, so a test can compute an
            // expected value from the store and compare it with the page a moment later.
            store().stop();
        }
        page = std::make_unique<CPUPerformanceView>(store(), nullptr, std::move(runner));
        page->resize(1360, 860);
        page->show();
        // The checks on isVisible() and the simulated mouse input need a window that is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        settle();
    }

    // Answers each query with no frames, which keeps the overall chart on the store's live
    // history. Tests of recorded frames pass their own runner instead.
    static FlightWindowQuery::Runner noFrames()
    {
        return [](const std::string&, FlightTimeWindow, std::int64_t, std::stop_token) {
            return std::vector<FlightFrame>{};
        };
    }

    TelemetryStore& store() { return **recorded; }
    // Several passes, because handling one event can post another, such as a layout request after
    // a resize. The direct refresh then brings the page up to date without waiting for the page to
    // schedule one.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        page->refreshNow();
    }
    CoreTileGrid& grid() { return *page->gridCard()->grid(); }
    // The index is a position in the displayed order, not a core id. The two differ as soon as the
    // tiles are filtered or sorted.
    void clickTile(CoreTileGrid& tiles, std::size_t index)
    {
        QTest::mouseClick(&tiles, Qt::LeftButton, {}, tiles.tileRect(index).center().toPoint());
        settle();
    }
    // Ids in display order, so that a comparison covers the filter and the sorting in one go.
    std::vector<int> tileIds(const CoreTileGrid& tiles)
    {
        std::vector<int> ids;
        for (const CoreTileGrid::Tile& tile : tiles.tiles())
            ids.push_back(tile.coreId);
        return ids;
    }

    // The order of the two members matters: members are destroyed in reverse, so the page goes
    // before the store it refers to.
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<CPUPerformanceView> page;
};

TEST_F(CPUPageTest, AFreshPageAndTheRegionsOfEachMode)
{
    open(test::recordedTelemetry());
    EXPECT_EQ(page->mode(), CPUMode::split);
    EXPECT_EQ(page->coreSortOrder(), CoreSortOrder::coreIndex);
    EXPECT_EQ(page->selectedTierFilter(), std::nullopt);
    EXPECT_EQ(page->selectedCoreID(), std::nullopt);
    EXPECT_EQ(page->chartCard()->selectedWindow(), FlightTimeWindow::oneMinute);
    // These labels follow the order of the CPUMode values, which the clicks in the loop below rely
    // on.
    EXPECT_EQ(page->controls()->modePicker()->labels(),
              (QStringList{"Split", "All Cores", "Overall", "Heatmap"}));

    // The height and tile width are read just for the modes that show the chart or the grid; the
    // zeros in the other rows are not compared.
    struct Case {
        CPUMode mode;
        bool chart;
        int chartHeight;
        bool grid;
        double minimumTile;
        bool heatmap;
        bool sort;
    };
    const Case cases[] = {
        {CPUMode::split, true, 210, true, 160, false, true},
        {CPUMode::allCores, false, 0, true, 185, false, true},
        {CPUMode::overall, true, 310, false, 0, false, false},
        {CPUMode::heatmap, false, 0, false, 0, true, false},
    };
    // Selection and sort order are set before the modes change, so the two checks after the loop
    // prove that no mode switch resets them.
    clickTile(grid(), 2);
    page->setCoreSortOrder(CoreSortOrder::load);
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.mode));
        // Through the picker, as a user would.
        const int index = static_cast<int>(c.mode);
        // The enum value serves as the segment index. A mode inserted in one place but not the
        // other would make this click pick the wrong segment.
        QTest::mouseClick(page->controls()->modePicker(), Qt::LeftButton, {},
                          page->controls()->modePicker()->segmentRect(index).center().toPoint());
        settle();
        EXPECT_EQ(page->mode(), c.mode);
        EXPECT_EQ(page->chartCard()->isVisible(), c.chart);
        if (c.chart) {
            EXPECT_EQ(page->chartCard()->chart()->height(), c.chartHeight);
        }
        // The inspector is expected exactly where the grid is. In the overall and heat map modes
        // it is hidden although core 2 is still selected.
        EXPECT_EQ(page->gridCard()->isVisible(), c.grid);
        if (c.grid) {
            EXPECT_EQ(grid().tileGeometry().minimumTileWidth, c.minimumTile);
        }
        EXPECT_EQ(page->inspector()->isVisible(), c.grid) << "core 2 stays selected through every mode";
        EXPECT_EQ(page->heatmap()->isVisible(), c.heatmap);
        EXPECT_EQ(page->controls()->sortButton()->isVisible(), c.sort);
        EXPECT_FALSE(page->tierStrip()->isVisible()) << "one tier: no strip";
        EXPECT_TRUE(page->metrics()->isVisible());
    }
    EXPECT_EQ(page->selectedCoreID(), 2);
    EXPECT_EQ(page->coreSortOrder(), CoreSortOrder::load);
}

TEST_F(CPUPageTest, TileClicksOpenAndCloseTheInspector)
{
    open(test::recordedTelemetry());
    // Read before any click, so that the later checks can turn a tile position into the core id
    // the page should report.
    const std::vector<int> ids = tileIds(grid());
    ASSERT_EQ(ids.size(), 8U);
    EXPECT_EQ(page->gridCard()->title(), "Per-Core Logical Utilization (8)");
    clickTile(grid(), 3);
    EXPECT_EQ(page->selectedCoreID(), ids[3]);
    ASSERT_TRUE(page->inspector()->isVisible());
    // The title uses the core id taken from the clicked tile, so a mix-up of id and position would
    // show here.
    EXPECT_EQ(page->inspector()->title(), QStringLiteral("Core #%1 Inspector").arg(ids[3]));
    EXPECT_EQ(page->inspector()->subtitle(),
              QStringLiteral("Detailed chart and stats from the last %1 samples").arg(store().perCoreHistory()[3].size()));
    // This recording has a single tier, so there is nothing to tell the cores apart by and the
    // inspector has no badge.
    EXPECT_EQ(page->inspector()->badgeTier(), std::nullopt);
    EXPECT_TRUE(grid().tiles()[3].selected);
    EXPECT_DOUBLE_EQ(grid().tiles()[3].tintOpacity, 0.16);
    // The first inspector figure and the tile show the same clamped load with one decimal, so the
    // two texts must match exactly.
    EXPECT_EQ(page->inspector()->stats()[0].value, grid().tiles()[3].value);

    // A second click on the selected tile clears the selection, which in turn hides the inspector.
    clickTile(grid(), 3);
    EXPECT_EQ(page->selectedCoreID(), std::nullopt);
    EXPECT_FALSE(page->inspector()->isVisible());

    clickTile(grid(), 1);
    clickTile(grid(), 5);
    EXPECT_EQ(page->selectedCoreID(), ids[5]) << "another tile moves the selection";
    // The close button must clear the selection itself, not just hide the panel; otherwise the
    // tile would stay highlighted and the next refresh could open the panel again.
    QTest::mouseClick(page->inspector()->closeButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selectedCoreID(), std::nullopt);
    EXPECT_FALSE(page->inspector()->isVisible());
    for (const CoreTileGrid::Tile& tile : grid().tiles())
        EXPECT_FALSE(tile.selected);
}

TEST_F(CPUPageTest, TheSortMenuOrdersTheTiles)
{
    open(test::coresRecording(64));
    QMenu* menu = page->controls()->sortMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    // Four actions for three sort orders: the heading is an action too, a separator that carries
    // text, so menu positions are one higher than the sort order's.
    EXPECT_EQ(texts, (QStringList{"Core Order", "Core Index", "Core Type", "Load"}));
    EXPECT_TRUE(menu->actions()[0]->isSeparator()) << "a section heading";
    EXPECT_TRUE(page->controls()->sortAction(CoreSortOrder::coreIndex)->isChecked());
    EXPECT_EQ(page->controls()->sortButton()->text(), "Sort: Core Index");

    // Triggering the action runs the same path as choosing it from the opened menu, without having
    // to open one.
    page->controls()->sortAction(CoreSortOrder::load)->trigger();
    settle();
    EXPECT_EQ(page->coreSortOrder(), CoreSortOrder::load);
    EXPECT_TRUE(page->controls()->sortAction(CoreSortOrder::load)->isChecked());
    EXPECT_FALSE(page->controls()->sortAction(CoreSortOrder::coreIndex)->isChecked());
    EXPECT_EQ(page->controls()->sortButton()->text(), "Sort: Load");
    // Highest clamped load first, ties in snapshot order.
    const std::vector<CoreCPUSample>& cores = store().currentCPU()->cores;
    // The expected order is worked out here and not taken from the page's own function. The stable
    // sort keeps equal loads in snapshot order, and the projection clamps the sum, so that
    // overloads tie at 100.
    std::vector<CoreCPUSample> expected = cores;
    std::ranges::stable_sort(expected, std::greater{}, [](const CoreCPUSample& c) {
        return std::clamp(c.userPercent + c.systemPercent, 0.0, 100.0);
    });
    std::vector<int> expectedIds;
    for (const CoreCPUSample& c : expected)
        expectedIds.push_back(c.id);
    EXPECT_EQ(tileIds(grid()), expectedIds);
    // Guards the test itself: if core 0 had the highest load, the comparison above could say
    // little about whether any sorting took place.
    EXPECT_NE(tileIds(grid()).front(), 0);
    // The heat map keeps the snapshot order.
    page->setMode(CPUMode::heatmap);
    // The load order is still selected here, so the first cell shows that the heat map ignores it.
    EXPECT_EQ(tileIds(*page->heatmap()->cells()).front(), cores.front().id);
}

TEST_F(CPUPageTest, BeforeTheFirstSampleInBothLanguages)
{
    struct Case {
        AppLanguage language;
        const char* title;
        const char* total;
        const char* user;
        const char* idle;
        const char* load;
        const char* grid;
        const char* all;
    };
    const Case cases[] = {
        {AppLanguage::english, "Processor", "0.0%", "User 0.0%", "100.0%", "0.00 / 0.00 / 0.00",
         "Per-Core Logical Utilization (0)", "All (16)"},
        {AppLanguage::polish, "Procesor", "0,0%", "Użytkownik 0,0%", "100,0%", "0,00 / 0,00 / 0,00",
         "Zajętość każdego rdzenia logicznego (0)", "Wszystkie (16)"},
    };
    for (const Case& c : cases) {
        // The store is never started, so there is no sample, but the hardware is already known.
        // That is why the tier strip counts 16 cores while the grid title counts 0.
        open(test::hybridRecording("hybrid-intel-12th-gen-laptop"), c.language, false);
        EXPECT_EQ(page->header()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(page->header()->loadFigures().total, QString::fromUtf8(c.total));
        EXPECT_EQ(page->header()->loadFigures().user, QString::fromUtf8(c.user));
        EXPECT_EQ(page->header()->temperatureText(), std::nullopt);
        // Tile 0 is the total load, 3 the idle share and 4 the load averages. Idle reads 100
        // before the first sample, in line with a total of 0.
        const auto& tiles = page->metrics()->tiles();
        EXPECT_EQ(tiles[0]->tile().value, QString::fromUtf8(c.total));
        EXPECT_EQ(tiles[3]->tile().value, QString::fromUtf8(c.idle));
        EXPECT_EQ(tiles[4]->tile().value, QString::fromUtf8(c.load));
        EXPECT_TRUE(page->metrics()->rows().empty());
        EXPECT_EQ(page->gridCard()->title(), QString::fromUtf8(c.grid));
        EXPECT_TRUE(grid().tiles().empty());
        EXPECT_EQ(page->tierStrip()->allButton()->content().title, QString::fromUtf8(c.all));
        // No core has reported yet, so a level's average has nothing to divide by and must come
        // out as 0%.
        for (CPUTierButton* button : page->tierStrip()->levelButtons())
            EXPECT_TRUE(button->content().figure == "0%") << button->content().figure.toStdString();
        page->setMode(CPUMode::heatmap);
        EXPECT_TRUE(page->heatmap()->cells()->tiles().empty());
        // The next round replaces the store, so the page over the present one has to go first.
        page.reset();
    }
}

TEST_F(CPUPageTest, HeaderAndMetricsAgreeWithTheSample)
{
    open(test::recordedTelemetry());
    // Holding a reference is fine here because the store has been stopped and keeps this sample
    // for the rest of the test.
    const CPUSnapshot& cpu = *store().currentCPU();
    const HardwareInfo& hardware = store().hardware();
    EXPECT_EQ(page->header()->brandLine(), QString::fromStdString(hardware.cpuBrand + " · " + hardware.architecture));
    EXPECT_EQ(page->header()->topologyText(), QString::fromStdString(hardware.topologySummary(ResolvedLanguage::en)));
    // The expected text is formatted from the store's number, so the header must use the sample as
    // it is, with one decimal.
    EXPECT_EQ(page->header()->loadFigures().total, QString::fromStdString(Formatters::percent(cpu.totalPercent, 1, ResolvedLanguage::en)));
    // A recording may lack a thermal reading, in which case there is no colour to compare.
    if (store().currentThermal() && store().currentThermal()->cpuAverageCelsius) {
        EXPECT_EQ(page->header()->temperatureColor(), Theme::thermalColor(*store().currentThermal()->cpuAverageCelsius));
    }
    const auto& tiles = page->metrics()->tiles();
    EXPECT_EQ(tiles[5]->tile().value,
              QStringLiteral("%1 / %2").arg(store().processCount()).arg(store().totalThreadCount()));
    EXPECT_EQ(tiles[6]->tile().value,
              QStringLiteral("%1 / %2").arg(hardware.physicalCores).arg(hardware.logicalCores));

    // Five rows of the store's six, in order; a click jumps to the process.
    const std::vector<ProcessEntry>& top = store().topCPUProcesses();
    // These pointers are used again after the scale change below, so a refresh has to update the
    // existing rows and not rebuild them.
    const std::vector<CPUProcessRow*> rows = page->metrics()->rows();
    // At most five rows, and fewer when the store lists fewer processes.
    ASSERT_EQ(rows.size(), std::min<std::size_t>(5, top.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->pid(), top[i].pid);
        EXPECT_EQ(rows[i]->figure().text,
                  QString::fromStdString(Formatters::percent(top[i].cpuPercentNormalized, 1, ResolvedLanguage::en)));
    }
    // The rows first show the normalized share. Turning the scale off must switch the same rows to
    // the raw figure, without a new sample.
    store().setUseNormalizedCPUScale(false);
    settle();
    EXPECT_EQ(rows[0]->figure().text, QString::fromStdString(Formatters::percent(top[0].cpuPercentRaw, 1, ResolvedLanguage::en)));
    // One click does three things in the store: it opens the processes section, selects the
    // process and marks it as inspected.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(store().selectedSection(), NavSection::processes);
    EXPECT_EQ(store().selectedProcessID(), top[1].pid);
    EXPECT_EQ(store().inspectedProcessID(), top[1].pid);
}

TEST_F(CPUPageTest, TheLiveHistoryIsReadOutWithoutATimeAndNeverPinned)
{
    // No runner is passed, so the query returns no frames and the card falls back to the store's
    // live history.
    open(test::recordedTelemetry());
    CPUOverallChartCard& card = *page->chartCard();
    EXPECT_EQ(card.title(), QString::fromUtf8("Total CPU Utilization (0–100%)"));
    EXPECT_EQ(card.subtitle(), QStringLiteral("Last %1 real-time samples").arg(store().history().size()));
    // One chart value per history entry, which is what lets a hovered index be used directly on
    // the store's history.
    EXPECT_EQ(card.chart()->values().size(), store().history().size());
    EXPECT_TRUE(card.readoutText().isEmpty());
    // One pixel inside the left edge is closest to the first sample, so the hovered index is 0.
    // Vertically any point of the plot would do; the middle keeps clear of its edges.
    const QRectF plot = card.chart()->plotRect();
    const QPoint first(static_cast<int>(plot.left() + 1), static_cast<int>(plot.center().y()));
    QTest::mouseMove(card.chart(), first);
    settle();
    ASSERT_EQ(card.scrubState().hoveredIndex(), 0);
    // Compared as a whole, so a time added after the load would fail the test.
    EXPECT_EQ(card.readoutText(), QString::fromStdString("Load: " + Formatters::percent(store().history()[0].cpuTotal, 1, ResolvedLanguage::en)));
    // Pinning works by the timestamp of a recorded frame. The live history offers none, so a click
    // leaves the state unpinned and the panel without a frame.
    QTest::mouseClick(card.chart(), Qt::LeftButton, {}, first);
    settle();
    EXPECT_FALSE(card.scrubState().isPinned());
    EXPECT_FALSE(card.panel()->content().isPinned);
    EXPECT_FALSE(card.panel()->content().frame.has_value());

    // The language changes while the page is open and the pointer still rests on the plot, so the
    // readout has to be rebuilt in Polish without another mouse move.
    store().setLanguageSetting(AppLanguage::polish);
    settle();
    EXPECT_EQ(card.subtitle(), QStringLiteral("Okno %1 próbek w czasie rzeczywistym").arg(store().history().size()));
    EXPECT_TRUE(card.readoutText().startsWith(QString::fromUtf8("Obciążenie: ")));
}

TEST_F(CPUPageTest, RecordedFramesArePreviewedPinnedByTimeAndClearedByAWindowChange)
{
    // Atomic, so that the count stays correct even if the query calls the runner from another
    // thread.
    std::atomic<int> asked = 0;
    FlightWindowQuery::Runner runner = [&asked](const std::string& host, FlightTimeWindow window, std::int64_t nowMs,
                                                std::stop_token) {
        ++asked;
        std::vector<FlightFrame> frames;
        // The two counts differ, so the number of frames shows which window an answer belongs to.
        const int count = window == FlightTimeWindow::oneMinute ? 30 : 12;
        for (int i = 0; i < count; ++i) {
            FlightFrame frame;
            frame.hostId = host;
            // Frames run from oldest to newest, one second apart. With 30 of them, the first is 30
            // seconds before nowMs and the last 1 second before it.
            frame.timestampMs = nowMs - (count - i) * 1000;
            // The load encodes the index: frame 10 has 20% and frame 29 has 39%, so the checks
            // below can tell from the figure which frame was used.
            frame.cpuTotal = static_cast<float>(10 + i);
            frame.topCPU = {{100 + i, "worker", 5.0 + i}};
            frames.push_back(frame);
        }
        return frames;
    };
    open(test::recordedTelemetry(), AppLanguage::english, true, runner);
    CPUOverallChartCard& card = *page->chartCard();
    // Events are pumped inside the wait, because a queued result reaches the card only when the
    // event loop runs.
    ASSERT_TRUE(test::waitUntil([&] {
        QCoreApplication::processEvents();
        return card.frames() && card.frames()->size() == 30;
    }));
    settle();
    EXPECT_EQ(card.subtitle(), "Window 1m · 30 frames (click chart to pin snapshot)");
    // With nothing hovered or pinned the panel follows the newest frame, and this flag tells that
    // state apart from a pinned one.
    EXPECT_TRUE(card.panel()->content().isLiveDefault);
    EXPECT_EQ(card.panel()->content().frame->cpuTotal, 39.0f) << "the newest frame by default";

    const QRectF plot = card.chart()->plotRect();
    // 30 frames span 29 gaps, so frame 10 lies at 10/29 of the plot width. Adding 0.5 rounds to
    // the nearest pixel instead of cutting off.
    const QPoint at10(static_cast<int>(plot.left() + plot.width() * 10 / 29.0 + 0.5), static_cast<int>(plot.center().y()));
    QTest::mouseMove(card.chart(), at10);
    settle();
    ASSERT_EQ(card.scrubState().hoveredIndex(), 10);
    EXPECT_TRUE(card.readoutText().startsWith("Load: 20.0% · "));
    // The prefix checked above is 14 characters long: 6 for the label, 5 for the figure and 3 for
    // the separator. What follows must be the frame's own time.
    EXPECT_EQ(card.readoutText().mid(14), FlightSnapshotText::time(card.frames()->at(10).timestampMs));
    QTest::mouseClick(card.chart(), Qt::LeftButton, {}, at10);
    settle();
    ASSERT_TRUE(card.scrubState().isPinned());
    // The pin holds a timestamp and not an index, so it still names the same moment if a later
    // answer shifts the frames.
    EXPECT_EQ(card.scrubState().pinnedTimestampMs(), card.frames()->at(10).timestampMs);
    EXPECT_TRUE(card.panel()->content().isPinned);

    // Segment 1 is the fifteen-minute window. Its frames are a different list, so an index or a
    // pin kept from the old window could point at the wrong frame or at none.
    QTest::mouseClick(card.windowPicker(), Qt::LeftButton, {}, card.windowPicker()->segmentRect(1).center().toPoint());
    settle();
    EXPECT_EQ(card.selectedWindow(), FlightTimeWindow::fifteenMinutes);
    EXPECT_FALSE(card.scrubState().isPinned());
    EXPECT_EQ(card.scrubState().hoveredIndex(), std::nullopt);
    EXPECT_EQ(card.scrubState().stickyHoverIndex(), std::nullopt);
    EXPECT_EQ(page->mode(), CPUMode::split);
    // At least one query for each of the two windows. The page may ask again while it refreshes,
    // so the exact number is not fixed.
    EXPECT_GE(asked.load(), 2);
}

TEST_F(CPUPageTest, HybridTierStripFiltersAndSurvivesAHostSwitch)
{
    open(test::hybridRecording("hybrid-intel-12th-gen-laptop"));
    const HardwareInfo& hardware = store().hardware();
    CPUTierStrip& strip = *page->tierStrip();
    ASSERT_TRUE(strip.isVisible());
    ASSERT_EQ(strip.levelButtons().size(), 2U);
    EXPECT_EQ(strip.allButton()->content().title, "All (16)");
    EXPECT_EQ(strip.allButton()->content().subtitle, "Full topology");
    EXPECT_TRUE(strip.allButton()->content().selected);
    // Averages worked out here from the sample and the fixture's topology.
    const std::vector<CoreCPUSample>& cores = store().currentCPU()->cores;
    // Level 0 holds the performance cores and level 1 the efficiency cores. Each core is clamped
    // before it is added, because clamping just the average would let one overload hide another
    // core's idle time.
    for (std::size_t level = 0; level < 2; ++level) {
        const CoreTier tier = level == 0 ? CoreTier::performance : CoreTier::efficiency;
        double sum = 0;
        int count = 0;
        for (const CoreCPUSample& c : cores)
            if (hardware.topology(c.id)->tier == tier) {
                sum += std::clamp(c.userPercent + c.systemPercent, 0.0, 100.0);
                ++count;
            }
        const CPUTierButton::Content& content = strip.levelButtons()[level]->content();
        // The buttons show whole percent, unlike the one decimal of the tiles.
        EXPECT_EQ(content.figure, QString::fromStdString(Formatters::percent(sum / count, 0, ResolvedLanguage::en)));
        EXPECT_EQ(content.title, level == 0 ? "Performance (8)" : "Efficiency (8)");
        EXPECT_EQ(content.badge, tier);
    }
    // Tiles carry badges and the tooltip ends with the cluster.
    EXPECT_EQ(grid().tiles()[0].badge, CoreTier::performance);
    EXPECT_TRUE(grid().tiles()[9].tooltip.endsWith("Cluster 32")) << grid().tiles()[9].tooltip.toStdString();

    // Efficiency cores start at id 8 in this topology, so the filtered grid holds eight tiles and
    // begins with that id.
    QTest::mouseClick(strip.levelButtons()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selectedTierFilter(), CoreTier::efficiency);
    EXPECT_EQ(page->gridCard()->title(), "Per-Core Logical Utilization (8)");
    EXPECT_EQ(tileIds(grid()).front(), 8);
    QTest::mouseClick(strip.levelButtons()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selectedTierFilter(), std::nullopt) << "a second press clears";
    // The second press follows without a settle in between, so the filter has to react to the
    // clicks themselves and not to a refresh.
    QTest::mouseClick(strip.levelButtons()[0], Qt::LeftButton);
    QTest::mouseClick(strip.levelButtons()[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selectedTierFilter(), CoreTier::efficiency) << "another tier replaces";
    QTest::mouseClick(strip.allButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selectedTierFilter(), std::nullopt);

    // Filter, sort, selection and mode survive a switch to a single-tier host; pin and hover do not.
    QTest::mouseClick(strip.levelButtons()[1], Qt::LeftButton);
    // With the efficiency filter on, the tiles are 8, 9, 10 and so on, so position 2 selects core
    // 10. The plain host has just eight cores, which makes this a selection it cannot show.
    clickTile(grid(), 2);
    page->setCoreSortOrder(CoreSortOrder::tier);
    page->setMode(CPUMode::allCores);
    test::RecordedRemote remote;
    remote.recording = test::recordedTelemetry();
    // The remote must be registered under its address before connecting, as the host configuration
    // refers to it by the same name.
    recorded->factory->setRemote("plain-box", remote);
    RemoteHostConfig host;
    host.id = UUID::random();
    host.displayName = "Plain";
    host.host = "plain-box";
    host.user = "ops";
    store().connectToRemoteHost(host);
    // The sample alone is no proof of the switch, since the old host had one too. The hardware
    // without mixed tiers shows that the new host's data has arrived.
    ASSERT_TRUE(test::waitUntil([&] {
        return store().currentCPU() && !store().hardware().hasHeterogeneousCores();
    }));
    store().stop();
    settle();
    // The four choices belong to the page and not to the host, so switching back to the hybrid
    // machine would find them as they were.
    EXPECT_EQ(page->mode(), CPUMode::allCores);
    EXPECT_EQ(page->coreSortOrder(), CoreSortOrder::tier);
    EXPECT_EQ(page->selectedTierFilter(), CoreTier::efficiency);
    EXPECT_EQ(page->selectedCoreID(), 10);
    EXPECT_FALSE(page->inspector()->isVisible()) << "core 10 is not in the sample; the selection stays";
    EXPECT_FALSE(strip.isVisible());
    // The filter is kept but there is no strip to clear it with: it does not empty the grid.
    EXPECT_EQ(grid().tiles().size(), 8U);
    EXPECT_EQ(page->chartCard()->scrubState().hoveredIndex(), std::nullopt);
    EXPECT_FALSE(page->chartCard()->scrubState().isPinned());
    // On a machine with one tier the tiles carry neither a badge nor a tooltip, even though the
    // filter still names a tier.
    for (const CoreTileGrid::Tile& tile : grid().tiles()) {
        EXPECT_FALSE(tile.badge.has_value());
        EXPECT_TRUE(tile.tooltip.isEmpty());
    }
}

TEST_F(CPUPageTest, ThreeTiersAndTwoLevelsOfOneTier)
{
    open(test::hybridRecording("arm-big-little-three-tiers"), AppLanguage::polish);
    CPUTierStrip& strip = *page->tierStrip();
    ASSERT_EQ(strip.levelButtons().size(), 3U);
    EXPECT_EQ(strip.levelButtons()[0]->content().badge, CoreTier::superCore);
    EXPECT_EQ(strip.levelButtons()[1]->content().subtitle,
              QString::fromUtf8(localizedRole(CoreTier::performance, ResolvedLanguage::pl, true).data()));
    EXPECT_TRUE(grid().tiles()[0].tooltip.endsWith("Klaster 0")) << grid().tiles()[0].tooltip.toStdString();
    page->setMode(CPUMode::heatmap);
    EXPECT_TRUE(strip.isVisible()) << "the strip stays in the heat map";
    // The heat map keeps the snapshot order, so position 7 is the last of the eight cores, and it
    // belongs to the super tier here.
    EXPECT_EQ(page->heatmap()->cells()->tiles()[7].badge, CoreTier::superCore);

    // Two levels whose names map to one tier light up together and show one average.
    HardwareInfo hardware = store().hardware();
    // Two levels are named after performance cores and share that tier, while cores 0 to 3 are its
    // whole membership once the loop below has run.
    hardware.perfLevels = {{0, "Performance", 4, 0}, {1, "Performance-2", 4, 0}};
    for (CoreTopologyEntry& entry : hardware.coreTopologies)
        entry.tier = entry.id < 4 ? CoreTier::performance : CoreTier::efficiency;
    hardware.perfLevels.push_back({2, "Efficiency", 4, 0});
    // Replaces the topology while the stored sample stays, so the strip and the heat map have to
    // be rebuilt from new hardware and old loads.
    store().setHardware(hardware);
    settle();
    ASSERT_EQ(strip.levelButtons().size(), 3U);
    // The filter stores a tier, not a level. Pressing level 1 therefore selects level 0 as well,
    // and both average the same four cores.
    QTest::mouseClick(strip.levelButtons()[1], Qt::LeftButton);
    settle();
    EXPECT_TRUE(strip.levelButtons()[0]->content().selected);
    EXPECT_TRUE(strip.levelButtons()[1]->content().selected);
    EXPECT_FALSE(strip.levelButtons()[2]->content().selected);
    EXPECT_EQ(strip.levelButtons()[0]->content().figure, strip.levelButtons()[1]->content().figure);
    // The page is still in the heat map, where the filter applies too: four of the eight cores are
    // left.
    EXPECT_EQ(page->heatmap()->cells()->tiles().size(), 4U);
}

TEST_F(CPUPageTest, ManyCoresFlowWithoutOverlapAndTheLastCoreIsReachable)
{
    open(test::coresRecording(256));
    ASSERT_EQ(store().currentCPU()->cores.size(), 256U);
    // Three widths times three modes, because the column count depends on the page width and on
    // the tile sizes of the mode.
    for (const int width : {1080, 1360, 1920}) {
        page->resize(width, 860);
        for (const CPUMode mode : {CPUMode::split, CPUMode::allCores, CPUMode::heatmap}) {
            SCOPED_TRACE(std::to_string(width) + " " + std::string(rawValue(mode)));
            page->setMode(mode);
            settle();
            CoreTileGrid& tiles = mode == CPUMode::heatmap ? *page->heatmap()->cells() : grid();
            ASSERT_EQ(tiles.tiles().size(), 256U);
            const CoreTileGrid::Geometry& g = tiles.tileGeometry();
            // The flow is computed again from the grid's present width and must give the same tile
            // width as the grid's own layout.
            const TileFlow flow = TileFlow::compute(tiles.width(), g.minimumTileWidth, g.maximumTileWidth, g.spacing);
            const auto columns = static_cast<std::size_t>(flow.columns);
            EXPECT_GE(flow.tileWidth, g.minimumTileWidth - 1e-9);
            EXPECT_LE(flow.tileWidth, g.maximumTileWidth + 1e-9);
            EXPECT_DOUBLE_EQ(tiles.tileRect(0).width(), flow.tileWidth);
            // As many tiles as fit at the minimum width share the first row; the next one starts a row.
            EXPECT_DOUBLE_EQ(tiles.tileRect(columns - 1).top(), tiles.tileRect(0).top());
            EXPECT_GT(tiles.tileRect(columns).top(), tiles.tileRect(0).top());
            EXPECT_DOUBLE_EQ(tiles.tileRect(columns).left(), tiles.tileRect(0).left());
            // This check and the next fix the column count from both sides: the columns fit at the
            // minimum width with their gaps, and one more column would not. With a minimum of 160
            // and no gaps, for example, 1000 px would take 6 columns.
            EXPECT_LE(columns * g.minimumTileWidth + (columns - 1) * g.spacing, tiles.width() + 1e-9);
            EXPECT_GT((columns + 1) * g.minimumTileWidth + columns * g.spacing, tiles.width());
            // Neighbours in sequence are compared, including the step from the end of one row to
            // the start of the next.
            for (std::size_t i = 1; i < 256; ++i)
                ASSERT_FALSE(tiles.tileRect(i).intersects(tiles.tileRect(i - 1))) << i;
            // One pixel of slack, since tile rectangles are fractional and the widget height is a
            // whole number.
            EXPECT_LE(tiles.tileRect(255).bottom(), tiles.height() + 1);
            if (mode == CPUMode::heatmap) {
                const CoreLoadBarChartView& bars = *page->heatmap()->barChart();
                // A drawn label may use the slots of the bars skipped after it, so step times slot
                // width must cover the widest label. C255 is measured because the highest ids have
                // the most digits.
                const double slot = bars.barPlotRect().width() / 256;
                const double label = QFontMetricsF(TextStyles::system(9, QFont::Medium)).horizontalAdvance("C255");
                EXPECT_GE(slot * static_cast<double>(bars.currentLabelStep()), label) << "labels do not overlap";
            }
        }
    }
    // The loop ends in the heat map at 1920 px, so size and mode are set back before the grid is
    // used again.
    page->resize(1360, 860);
    page->setMode(CPUMode::split);
    settle();
    const QRectF last = grid().tileRect(255);
    // The scroll area expects coordinates of its content widget, so the tile's centre is mapped
    // from the grid first.
    page->scrollArea()->ensureVisible(static_cast<int>(grid().mapTo(page->scrollArea()->widget(), last.center().toPoint()).x()),
                                      static_cast<int>(grid().mapTo(page->scrollArea()->widget(), last.center().toPoint()).y()));
    settle();
    // A position above 0 proves that the last tile really was out of view and had to be scrolled
    // to.
    EXPECT_GT(page->scrollArea()->verticalScrollBar()->value(), 0);
    // The visible region is clipped by the parent widgets, so this fails if the tile lies outside
    // the scrolled viewport.
    EXPECT_TRUE(grid().visibleRegion().contains(last.center().toPoint()));
    // The default sort keeps the snapshot order, so position 255 is also core 255, as the title
    // confirms.
    clickTile(grid(), 255);
    EXPECT_EQ(page->inspector()->title(), "Core #255 Inspector");
}

TEST_F(CPUPageTest, HostileNamesStayPlainOnOneLineAndKeepTheMinimumWidth)
{
    open(test::recordedTelemetry());
    // Measured with ordinary names first, as the yardstick for the same page with hostile ones.
    const int plainMinimum = page->minimumSizeHint().width();
    // The next open() replaces the store, so the page must be gone before that.
    page.reset();
    open(test::withHostileNames(test::hybridRecording("hybrid-intel-12th-gen-laptop")));
    // Equal widths show that long names are shortened or clipped instead of pushing the window's
    // minimum size up.
    EXPECT_EQ(page->minimumSizeHint().width(), plainMinimum);
    EXPECT_FALSE(page->header()->brandLine().contains(u'\n'));
    // Process names come from the recording, so line breaks in them must be gone before display,
    // and a row may not grow past 320 px however long its name is.
    for (CPUProcessRow* row : page->metrics()->rows()) {
        EXPECT_FALSE(row->name().contains(u'\n'));
        EXPECT_LE(row->width(), 320);
    }
    for (CPUTierButton* button : page->tierStrip()->levelButtons())
        EXPECT_FALSE(button->content().title.contains(u'\n'));
    // Level names set the button titles, so this keeps a long one from making the strip wider than
    // the page.
    EXPECT_LE(page->tierStrip()->sizeHint().width(), page->width());
}

}
}
