/*
 * Checks the tray label, its tooltip and the popup against a real store. Store changes must reach
 * the tooltip and the popup's size without a call to the extra, while opening and closing the
 * popup must be written back to the store.
 */
#include "app/App/MenuBarExtra.hpp"
#include "app/Views/MenuBar/MenuBarDashboardView.hpp"

#include "tests/app/support/ViewStore.hpp"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace orvantis
{
namespace
{

std::optional<CPUSnapshot> cpuAt(double total)
{
    CPUSnapshot snapshot;
    snapshot.totalPercent = total;
    return snapshot;
}

TEST(MenuBarExtra, TheLabelRoundsHalvesUpAndReadsZeroWithoutASample)
{
    struct Case {
        std::optional<CPUSnapshot> cpu;
        const char* label;
    };
    // 2.5 must give 3, which tells rounding halves up from rounding to even, where it would be 2.
    // 41.49 stays below the half, and NaN reads as zero like a missing sample.
    const Case cases[] = {
        { std::nullopt, "CPU 0%" },
        { cpuAt(0), "CPU 0%" },
        { cpuAt(41.5), "CPU 42%" },
        { cpuAt(41.49), "CPU 41%" },
        { cpuAt(2.5), "CPU 3%" },
        { cpuAt(99.5), "CPU 100%" },
        { cpuAt(std::numeric_limits<double>::quiet_NaN()), "CPU 0%" },
    };
    for (const Case& item : cases) {
        EXPECT_EQ(MenuBarExtra::label(item.cpu), QString::fromLatin1(item.label));
    }
}

TEST(MenuBarExtra, TheTooltipFollowsTheStoreAndThePopupTellsTheStoreWhileOpen)
{
    test::ViewStore views;
    QAction quit;
    MenuBarExtra extra(*views.store, &quit);
    EXPECT_EQ(extra.trayIcon().toolTip(), "CPU 0%");
    views.store->setCurrentCPU(cpuAt(63.7));
    EXPECT_EQ(extra.trayIcon().toolTip(), "CPU 64%");
    EXPECT_FALSE(extra.trayIcon().icon().isNull());
    ASSERT_NE(extra.trayIcon().contextMenu(), nullptr);
    EXPECT_TRUE(extra.trayIcon().contextMenu()->actions().contains(&quit));

    // The same call opens and closes, so the visible state and the store's flag are compared after
    // each.
    extra.togglePopup();
    ASSERT_NE(extra.popup(), nullptr);
    EXPECT_TRUE(extra.popup()->isVisible());
    EXPECT_TRUE(views.store->isMenuBarPopoverOpen());
    extra.togglePopup();
    EXPECT_FALSE(extra.popup()->isVisible());
    EXPECT_FALSE(views.store->isMenuBarPopoverOpen());
}

TEST(MenuBarExtra, ThePopupTakesTheDashboardsWidthAndFollowsItsHeight)
{
    test::ViewStore views;
    QAction quit;
    // Click-through is on before the popup opens, so the first height measured includes its box
    // and switching it off later must shrink the popup.
    views.store->setHudClickThrough(true);
    MenuBarExtra extra(*views.store, &quit);
    extra.togglePopup();
    ASSERT_NE(extra.dashboard(), nullptr);
    // Pending layout work has to run before the sizes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(extra.popup()->width(), 356);
    const int tall = extra.popup()->height();
    EXPECT_EQ(tall, extra.dashboard()->height());
    views.store->setHudClickThrough(false);
    // A fixed pause lost the race on a loaded machine: wait for the resize, up to a bound.
    for (int i = 0; i < 200 && extra.popup()->height() >= tall; ++i)
        QTest::qWait(10);
    EXPECT_LT(extra.popup()->height(), tall) << "the click-through box is gone";
    EXPECT_EQ(extra.popup()->height(), extra.dashboard()->height());
}

}
}
