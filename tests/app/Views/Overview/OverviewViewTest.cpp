/*
 * Drives a real OverviewView with a TelemetryStore behind it: the tests change the store, let the
 * event loop run and read the widgets, or click widgets and read the store. They cover how often
 * the page refreshes, where clicks lead, how odd process names are shown, and how the pills wrap
 * in a narrow window. The fixture shows a page of its own for each test, and settle() has to run
 * between a store change and the checks, because the refresh happens in the event loop.
 */
#include "app/Views/Overview/OverviewView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "app/Views/Components/FlightRecorderCard.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Components/GlassKPIPill.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/Overview/OverviewChartsRow.hpp"
#include "app/Views/Overview/OverviewCoresPreview.hpp"
#include "app/Views/Overview/OverviewHeader.hpp"
#include "app/Views/Overview/OverviewKpiStrip.hpp"
#include "app/Views/Overview/OverviewTopProcesses.hpp"
#include "tests/app/Views/Overview/OverviewTestData.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

class OverviewViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language is set before the page is built, as the expected texts are English.
        store().setLanguageSetting(AppLanguage::english);
        page = std::make_unique<OverviewView>(store());
        page->resize(1104, 820);
        page->show();
        // A hidden page skips refreshes, so nothing below would hold unless the window really came
        // up.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    }

    TelemetryStore& store() { return *views.store; }
    void settle()
    {
        // The second pass picks up events that handlers queued during the first.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Declared before the page, so it is destroyed after it; the page works on this store.
    test::ViewStore views;
    std::unique_ptr<OverviewView> page;
};

TEST_F(OverviewViewTest, OneTickOfSignalsIsOneRefreshAndHiddenPagesDoNothing)
{
    // Counted relative to this value, since showing the page may already have refreshed it.
    const int before = page->refreshCount();
    // Calls many setters in a row, yet they must collapse into a single refresh.
    test::fillOverviewStore(store());
    settle();
    EXPECT_EQ(page->refreshCount(), before + 1);
    EXPECT_EQ(page->kpiStrip()->pill(0)->content().value, "37.5%");

    page->hide();
    // Both changes arrive while the page is hidden and must wait. Showing it again costs one
    // refresh, which brings the new count into the pill.
    store().setProcessCount(9);
    store().setTotalThreadCount(10);
    settle();
    EXPECT_EQ(page->refreshCount(), before + 1);
    page->show();
    settle();
    EXPECT_EQ(page->refreshCount(), before + 2);
    EXPECT_EQ(page->kpiStrip()->pill(2)->content().value, "9");
}

TEST_F(OverviewViewTest, PillsTilesButtonsAndRowsLeadToTheirPages)
{
    test::fillOverviewStore(store());
    settle();
    struct Case {
        QWidget* target;
        NavSection section;
    };
    const Case cases[] = {
        {page->kpiStrip()->pill(0), NavSection::cpu},
        {page->kpiStrip()->pill(1), NavSection::memory},
        {page->kpiStrip()->pill(2), NavSection::processes},
        {page->secondaryKpiStrip()->pill(0), NavSection::gpu},
        {page->secondaryKpiStrip()->pill(1), NavSection::disk},
        {page->secondaryKpiStrip()->pill(2), NavSection::network},
        {page->secondaryKpiStrip()->pill(3), NavSection::systemInfo},
        {page->chartsRow()->cpuDetails(), NavSection::cpu},
        {page->chartsRow()->memoryDetails(), NavSection::memory},
        {page->coresPreview()->openButton(), NavSection::cpu},
    };
    for (const Case& item : cases) {
        // Going back to the overview first keeps a section left by the previous case from passing
        // for this one.
        store().setSelectedSection(NavSection::overview);
        QTest::mouseClick(item.target, Qt::LeftButton, {}, QPoint(item.target->width() / 2, item.target->height() / 2));
        EXPECT_EQ(store().selectedSection(), item.section) << item.target->metaObject()->className();
    }

    store().setSelectedSection(NavSection::overview);
    QTest::mouseClick(page->kpiStrip()->pill(3), Qt::LeftButton);
    EXPECT_EQ(store().selectedSection(), NavSection::overview) << "the load pill is not clickable";

    CoreTileGrid* grid = page->coresPreview()->grid();
    ASSERT_EQ(grid->tiles().size(), 8U);
    // The grid is one widget that paints its tiles, so the click aims at the centre of a tile's
    // rectangle. The section is still the overview here, which makes the change visible.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(5).center().toPoint());
    EXPECT_EQ(store().selectedSection(), NavSection::cpu);

    store().setSelectedSection(NavSection::overview);
    const auto rows = page->topMemoryCard()->rows();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[2]->name(), "editor");
    EXPECT_EQ(rows[2]->detail(), "PID 901 · alice");
    // The row click must raise the revision by exactly one, whatever it was before.
    const std::int64_t revision = store().scrollToProcessRevision();
    // Between name and badge counts too.
    QTest::mouseClick(rows[2], Qt::LeftButton, {}, QPoint(rows[2]->width() / 2, rows[2]->height() / 2));
    EXPECT_EQ(store().selectedProcessID(), 901);
    EXPECT_EQ(store().selectedSection(), NavSection::processes);
    EXPECT_EQ(store().scrollToProcessRevision(), revision + 1);
}

TEST_F(OverviewViewTest, HostileNamesStayPlainOnOneLineWithoutChangingTheLayout)
{
    test::fillOverviewStore(store());
    settle();
    OverviewProcessRow* row = page->topCPUCard()->rows()[0];
    const int rowHeight = row->height();
    const int minimumWidth = page->topCPUCard()->minimumSizeHint().width();
    // The name mixes markup, a line break, a right-to-left override, an ampersand and a tab.
    // Markup and ampersand must appear literally, the break and the override together become one
    // space, and so does the tab.
    store().setTopCPUProcesses({test::overviewProcess(66, "<b>bold</b>\n\u202Eevil&x\ttab", 10, 1 << 20, "<i>u</i>")});
    settle();
    // Fetched again, because the row for the old process need not have survived the update.
    row = page->topCPUCard()->rows()[0];
    EXPECT_EQ(row->name(), "<b>bold</b> evil&x tab");
    EXPECT_EQ(row->detail(), "PID 66 · <i>u</i>");
    EXPECT_EQ(row->height(), rowHeight);
    // A long or odd name must not widen the card either, or the columns would shift with each
    // sample.
    EXPECT_EQ(page->topCPUCard()->minimumSizeHint().width(), minimumWidth);
}

// In the window at its narrowest, four pills in a row would cut the longer figures: they flow into two rows
// then, and back into one on a wide page.
TEST_F(OverviewViewTest, AtTheNarrowestWindowEveryPillShowsItsTextsWholeInBothLanguages)
{
    test::fillOverviewStore(store());
    // A copy of the filled snapshot, so the pressure level stays. 13,600 MiB is about 13.28 GiB,
    // which gives the memory pill more digits to fit than the default 6.
    MemorySnapshot memory = *store().currentMemory();
    memory.totalBytes = 24ULL << 30;
    memory.usedBytes = 13'600ULL << 20;
    store().setCurrentMemory(memory);
    // Drops the fixture's page, leaving the window's own OverviewView as the one that follows the
    // store.
    page.reset();
    // Chosen before the window is built, so that it opens on the page under test.
    store().setSelectedSection(NavSection::overview);
    MainWindowView window(store(), [] { });
    window.resize(MainWindowView::minimumContentSize);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* overview = window.findChild<OverviewView*>();
    ASSERT_NE(overview, nullptr);
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::polish}) {
        store().setLanguageSetting(language);
        settle();
        QScrollArea* scroll = overview->scrollArea();
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "nothing runs past the right edge";
        for (OverviewKpiStrip* strip : {overview->kpiStrip(), overview->secondaryKpiStrip()}) {
            EXPECT_LT(strip->columnCount(), 4) << "four would not fit";
            for (std::size_t i = 0; i < 4; ++i) {
                const GlassKPIPill* pill = strip->pill(i);
                // The pill must be at least as wide as its uncut texts; on failure the message
                // names the pill and what it showed.
                EXPECT_LE(pill->wholeTextWidth(), pill->width())
                    << pill->content().title.toStdString() << ": " << pill->content().value.toStdString() << " / "
                    << pill->content().subtitle.toStdString();
            }
        }
    }
    window.resize(1800, 900);
    settle();
    EXPECT_EQ(overview->kpiStrip()->columnCount(), 4);
    // Equal tops for the first and last pill show that all four share one row.
    EXPECT_EQ(overview->kpiStrip()->pill(3)->geometry().top(), overview->kpiStrip()->pill(0)->geometry().top());
}

TEST_F(OverviewViewTest, GalleryPictures)
{
    test::fillOverviewStore(store());
    for (const bool dark : {false, true}) {
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::polish}) {
            store().setLanguageSetting(language);
            settle();
            // Stretches the scrolled column to its full preferred height, so the picture also
            // holds what lies below the viewport.
            page->scrollArea()->widget()->resize(page->scrollArea()->viewport()->width(),
                                                 page->scrollArea()->widget()->sizeHint().height());
            QWidget& column = *page->scrollArea()->widget();
            const QImage image = test::renderOnBackdrop(column, dark);
            test::saveImage(image, QStringLiteral("overview-%1-%2")
                                       .arg(language == AppLanguage::polish ? "pl" : "en", dark ? "dark" : "light"));
            // More than the page's own height of 820, so a picture cut to the visible part would
            // fail.
            EXPECT_GT(image.height(), 1200);
        }
    }
}

}
}
