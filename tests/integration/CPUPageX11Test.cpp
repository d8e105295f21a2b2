// The CPU page in the real main window on the fixture's X desktop, driven by the X pointer through
// xdotool: a tile click opens the inspector and a second one closes it; the sort menu's "Load" reorders
// the tiles. Leaves a screenshot of the desktop.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/CPU/CPUControlsStrip.hpp"
#include "app/Views/CPU/CPUCoreInspector.hpp"
#include "app/Views/CPU/CPUCoreRegions.hpp"
#include "app/Views/CPU/CPUPerformanceView.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "app/Views/MainWindowView.hpp"
#include "tests/app/support/RecordedStore.hpp"
#include "tests/app/Views/CPU/CPUTestData.hpp"
#include "tests/integration/X11TestSupport.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace orvantis {
namespace {

// Qt events are processed between checks, so the window can react to the pointer while the test
// waits. The condition is tested before the clock, so it gets at least one chance whatever the
// timeout.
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

// Scrolls the page so the point of the grid is well inside the view.
void reveal(CPUPerformanceView* page, QWidget* widget, QPoint local)
{
    // ensureVisible() expects coordinates of the scrolled content, not of the grid or the
    // viewport. The margins ask for 50 pixels at the sides and 150 above and below.
    const QPoint inColumn = widget->mapTo(page->scrollArea()->widget(), local);
    page->scrollArea()->ensureVisible(inColumn.x(), inColumn.y(), 50, 150);
    QTest::qWait(200);
}

// X takes desktop coordinates, so the point is mapped from the widget first. A failed assertion
// leaves this helper but not the calling test, which notices a lost click by its missing effect.
void clickAt(QWidget* widget, QPoint local)
{
    const QPoint global = widget->mapToGlobal(local);
    // With --sync, xdotool returns after the pointer has moved, so the click cannot land at the
    // old position.
    ASSERT_EQ(test::runProgram({"xdotool", "mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y())})
                  .exitCode,
              0);
    QTest::qWait(50);
    ASSERT_EQ(test::runProgram({"xdotool", "click", "1"}).exitCode, 0);
}

TEST(CPUPageOnX, TileClicksAndTheSortMenuThroughTheRealPointer)
{
    auto client = test::openFixtureDesktop();
    ASSERT_TRUE(client);
    auto recorded = test::makeRecordedStore(test::coresRecording(64));
    TelemetryStore& store = **recorded;
    store.setLanguageSetting(AppLanguage::english);
    store.start();
    // Three samples and a current CPU reading are enough to fill the page. The store is then
    // stopped, so the loads and the tile order hold still while the test aims at tiles.
    ASSERT_TRUE(test::waitUntil([&] { return store.history().size() >= 3 && store.currentCPU(); }));
    store.stop();

    MainWindowView window(store, [] {});
    window.show();
    // Waits until the X server lists a window of this process; before that a pointer click could
    // not reach it.
    ASSERT_TRUE(test::waitUntil([&] { return !client->windowsOf(::getpid()).empty(); }));
    store.setSelectedSection(NavSection::cpu);
    auto* page = qobject_cast<CPUPerformanceView*>(window.page());
    ASSERT_NE(page, nullptr);
    CoreTileGrid* grid = page->gridCard()->grid();
    ASSERT_TRUE(qWaitUntil([&] { return grid->tiles().size() == 64; }));

    // Read before the click, to compare with the inspector's title later.
    const int coreId = grid->tiles()[1].coreId;
    reveal(page, grid, grid->tileRect(1).center().toPoint());
    // A tile hidden by the scroll area or another widget would let the click land elsewhere.
    ASSERT_TRUE(grid->visibleRegion().contains(grid->tileRect(1).center().toPoint()));
    clickAt(grid, grid->tileRect(1).center().toPoint());
    ASSERT_TRUE(qWaitUntil([&] { return page->inspector()->isVisible(); })) << "the inspector opens";
    EXPECT_EQ(page->inspector()->title(), QStringLiteral("Core #%1 Inspector").arg(coreId));
    // The inspector pushed the grid down: click the same tile where it is now.
    QTest::qWait(200);
    // tileRect() is asked again and mapped again, because the position from the first click is
    // stale.
    reveal(page, grid, grid->tileRect(1).center().toPoint());
    clickAt(grid, grid->tileRect(1).center().toPoint());
    ASSERT_TRUE(qWaitUntil([&] { return !page->inspector()->isVisible(); })) << "and closes";
    EXPECT_EQ(page->selectedCoreID(), std::nullopt);

    reveal(page, page->controls(), QPoint(0, 0));
    QToolButton* sort = page->controls()->sortButton();
    QMenu* menu = page->controls()->sortMenu();
    QAction* load = page->controls()->sortAction(CoreSortOrder::load);
    // The open menu runs its own event loop until it closes: its entry is picked from a timer inside it.
    bool opened = false;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The timer keeps firing while the menu is open; the flag makes it schedule a single
        // click.
        if (opened || !menu->isVisible())
            return;
        opened = true;
        // The delay gives the menu time to appear on the desktop before the pointer aims at its
        // entry.
        QTimer::singleShot(300, [&] { clickAt(menu, menu->actionGeometry(load).center()); });
    });
    watch.start();
    // The watch has to run already, since opening the menu blocks the wait below until an entry is
    // picked.
    clickAt(sort, sort->rect().center());
    ASSERT_TRUE(qWaitUntil([&] { return page->coreSortOrder() == CoreSortOrder::load; }, 10000));
    EXPECT_TRUE(opened) << "the sort menu opened";
    watch.stop();
    EXPECT_EQ(sort->text(), "Sort: Load");
    // Starts above 100 percent so the first tile passes; from then on no tile may exceed the one
    // before it, apart from rounding.
    double previous = 101;
    for (const CoreTileGrid::Tile& tile : grid->tiles()) {
        const double load = tile.barFraction * 100;
        EXPECT_LE(load, previous + 1e-9) << "tiles by load, highest first";
        previous = load;
    }
    // Rules out a grid that still begins with core 0, which the loop alone would accept if loads
    // happened to fall in that order.
    EXPECT_NE(grid->tiles().front().coreId, 0);

    QTest::qWait(1000);
    const std::filesystem::path shots = ORVANTIS_BINARY_DIR "/screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_EQ(test::runProgram({"import", "-window", "root", (shots / "cpu-page-sorted-by-load.png").string()}).exitCode, 0);
    // The second picture follows a forced repaint, so the two can be compared for anything the
    // sort left undrawn.
    window.repaint();
    QTest::qWait(500);
    EXPECT_EQ(test::runProgram({"import", "-window", "root", (shots / "cpu-page-repainted.png").string()}).exitCode, 0);
}

}
}
