/*
 * Counts how often a page's refresh callback runs while changes are scheduled, the page is hidden
 * or minimised, and its window changes. The struct sets up a shown page with its counter at 0, and
 * settle() lets queued work run, so the tests can compare exact counts. schedule() leaves work
 * pending for the next turn, and a page out of view keeps it pending until it returns.
 */
#include "app/Views/Components/PageRefresh.hpp"

#include "tests/app/support/WidgetTestSupport.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace orvantis;

namespace {

// A window holding a page whose refresh counts its runs.
struct Page {
    // Members are initialised in declaration order: the application must exist before the widgets,
    // the window before the page and the page before its refresh.
    QApplication& app = test::widgetApp();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* page = new QWidget(window.get());
    int runs = 0;
    // The callback keeps this, so a Page must not move to another address while its refresh lives.
    PageRefresh* refresh = new PageRefresh(page, [this] { ++runs; });

    Page()
    {
        (new QVBoxLayout(window.get()))->addWidget(page);
        window->resize(200, 100);
        window->show();
        settle();
        // Drops the first show's run, so tests start from 0; count() keeps it.
        runs = 0;
    }

    // The second pass picks up events and timers that the first one set off.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

}

TEST(PageRefresh, ManyChangesInOneTurnGiveOneRefresh)
{
    Page shown;
    for (int i = 0; i < 12; ++i)
        shown.refresh->schedule();
    EXPECT_EQ(shown.runs, 0) << "not before the next turn";
    Page::settle();
    EXPECT_EQ(shown.runs, 1);
    Page::settle();
    EXPECT_EQ(shown.runs, 1) << "nothing pending, nothing runs";

    // Run at once, what was pending is done: the turn's timer finds nothing left.
    shown.refresh->schedule();
    shown.refresh->runNow();
    Page::settle();
    // One run from before plus the one by runNow(); a run by the leftover timer would make it 3.
    EXPECT_EQ(shown.runs, 2);
    EXPECT_EQ(shown.refresh->count(), 3) << "the first show's refresh counts too";
}

TEST(PageRefresh, AHiddenPageOrAMinimisedWindowCatchesUpOnceWhenBack)
{
    Page hidden;
    hidden.page->hide();
    for (int i = 0; i < 5; ++i) {
        hidden.refresh->schedule();
        Page::settle();
    }
    EXPECT_EQ(hidden.runs, 0);
    EXPECT_FALSE(hidden.refresh->isShown());
    hidden.page->show();
    Page::settle();
    EXPECT_EQ(hidden.runs, 1);
    // Shown again with nothing missed: no refresh.
    hidden.page->hide();
    hidden.page->show();
    Page::settle();
    EXPECT_EQ(hidden.runs, 1);

    hidden.window->setWindowState(Qt::WindowMinimized);
    Page::settle();
    hidden.refresh->schedule();
    Page::settle();
    EXPECT_EQ(hidden.runs, 1);
    // The page itself was not hidden: isShown() also takes the window's minimised state into
    // account.
    EXPECT_FALSE(hidden.refresh->isShown());
    hidden.window->setWindowState(Qt::WindowNoState);
    Page::settle();
    EXPECT_EQ(hidden.runs, 2);
}

TEST(PageRefresh, FollowsThePageIntoAnotherWindowAndAPageThatIsItsOwnWindow)
{
    Page moved;
    QWidget other;
    other.show();
    moved.page->setParent(&other);
    // setParent() hides a widget, so the page needs a new show() in the other window, which now
    // owns it.
    moved.page->show();
    Page::settle();
    // The old window's state no longer matters; the new one's does.
    moved.window->setWindowState(Qt::WindowMinimized);
    moved.refresh->schedule();
    Page::settle();
    EXPECT_EQ(moved.runs, 1);
    other.setWindowState(Qt::WindowMinimized);
    moved.refresh->schedule();
    Page::settle();
    EXPECT_EQ(moved.runs, 1);
    other.setWindowState(Qt::WindowNoState);
    Page::settle();
    EXPECT_EQ(moved.runs, 2);

    QWidget alone;
    int runs = 0;
    auto* refresh = new PageRefresh(&alone, [&runs] { ++runs; });
    alone.show();
    Page::settle();
    EXPECT_EQ(runs, 1) << "the first show";
    alone.setWindowState(Qt::WindowMinimized);
    refresh->schedule();
    Page::settle();
    alone.setWindowState(Qt::WindowNoState);
    Page::settle();
    EXPECT_EQ(runs, 2);
    // Its own Show events still reach it after the window was watched, and after it moved into one.
    alone.hide();
    refresh->schedule();
    alone.show();
    Page::settle();
    EXPECT_EQ(runs, 3);
    alone.setParent(&other);
    alone.show();
    Page::settle();
    alone.hide();
    refresh->schedule();
    Page::settle();
    EXPECT_EQ(runs, 3);
    alone.show();
    Page::settle();
    EXPECT_EQ(runs, 4);
    // Takes the stack widget out of other, which deletes its children on destruction.
    alone.setParent(nullptr);
}
