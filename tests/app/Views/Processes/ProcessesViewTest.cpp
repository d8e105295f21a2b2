/*
 * Drives a real ProcessesView over a store and live child processes, and checks its alerts and its
 * moving parts. The confirmation tests raise a request for a spawned sleep, answer the alert and
 * read from the child's ending signal what was really sent; -1 there means that it was still
 * running when the wait ended. The frame tests change the selected and inspected pids in the store
 * and follow the dock and the inspector place. The page catches up with the store through the
 * event loop, so a check either waits with waitUntil() or forces the update with refreshNow().
 */
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"

#include <gtest/gtest.h>

#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <functional>
#include <vector>

#include <fmt/format.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::endingSignal;
using test::press;
using test::ProcessPage;
using test::waitUntil;

// The same child goes through three rounds: Cancel, Escape, then End Task. It has to survive the
// first two for the third to mean anything, which also shows that a dropped request does not block
// a later one.
TEST(ProcessPageConfirmation, CancelAndEscapeLeaveTheProcessAndEndTaskSendsTerm)
{
    ProcessPage page;
    ChildProcess child = ChildProcess::spawn({"/bin/sleep", "300"});
    const ProcessEntry entry = page.entry(child.pid());

    page.view->requestTermination(entry, false, false);
    QMessageBox* box = page.alert();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), "Terminate process?");
    EXPECT_EQ(box->informativeText(),
              QString::fromStdString(fmt::format("Are you sure you want to terminate sleep (PID {})?", child.pid())));
    EXPECT_EQ(test::buttonTexts(*box), "Cancel | End Task | Force Quit");
    ASSERT_TRUE(press(*box, "Cancel"));
    // The alert goes away through the event loop, so its absence is waited for instead of checked
    // at once.
    EXPECT_TRUE(waitUntil([&] { return page.alert() == nullptr; }));
    EXPECT_FALSE(page.view->alerts().pendingTermination());

    page.view->requestTermination(entry, false, false);
    ASSERT_NE(page.alert(), nullptr);
    QTest::keyClick(page.alert(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return page.alert() == nullptr; }));
    EXPECT_FALSE(page.view->alerts().pendingTermination());
    // One wait after both rounds covers Cancel and Escape alike: a signal sent by either would
    // have ended the child by now.
    EXPECT_EQ(endingSignal(child, 300ms), -1) << "cancelled, yet it ended";

    page.view->requestTermination(entry, false, false);
    ASSERT_TRUE(press(*page.alert(), "End Task"));
    EXPECT_EQ(endingSignal(child), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return page.store->terminationBanner().has_value(); }));
}

// Two children tell the requests apart: the open alert is for the first, the replacing one for the
// second with force. Only the second may receive a signal, and it must be the forced one.
TEST(ProcessPageConfirmation, ANewRequestReplacesTheOpenOneAndForceOffersTwoButtons)
{
    ProcessPage page(AppLanguage::polish);
    ChildProcess first = ChildProcess::spawn({"/bin/sleep", "300"});
    ChildProcess second = ChildProcess::spawn({"/bin/sleep", "300"});
    page.view->requestTermination(page.entry(first.pid()), false, false);
    QMessageBox* box = page.alert();
    ASSERT_NE(box, nullptr);
    page.view->requestTermination(page.entry(second.pid()), true, false);
    // The same box is refilled, so the pointer taken for the first request stays valid for the
    // texts and the button press.
    ASSERT_EQ(page.alert(), box) << "one alert at a time";
    EXPECT_EQ(box->text(), QString::fromUtf8("Wymusić zakończenie procesu?"));
    EXPECT_EQ(test::buttonTexts(*box), "Anuluj | Wymuś zakończenie (SIGKILL)");
    ASSERT_TRUE(press(*box, QString::fromUtf8("Wymuś zakończenie (SIGKILL)")));
    EXPECT_EQ(endingSignal(second), SIGKILL);
    // Checked last and with a wait of its own, so that a signal sent to the first child by mistake
    // has time to show.
    EXPECT_EQ(endingSignal(first, 300ms), -1) << "the replaced request ran";
}

}
}

namespace orvantis {
namespace {

// The store is filled by hand because both requests must be pending before the view exists. No
// change arrives after construction, so the page has to read them when it opens.
TEST(ProcessPageFrame, APromptPendingWhenThePageOpensIsShownAndEscapeDropsIt)
{
    test::LocalStoreFixture fixture;
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();
    store->setLanguageSetting(AppLanguage::english);
    ChildProcess child = ChildProcess::spawn({"/bin/sleep", "300"});
    fixture.applyProcesses(*store);
    ProcessEntry entry = test::entryFor(*store, child.pid());
    store->setPendingAdminTermination(PendingAdminTermination{entry, true});
    store->setPendingAdminPriority(PendingAdminPriority{entry, ProcessPriorityTier::high});

    ProcessesView view(*store);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.alerts().current() != nullptr; }));
    // One at a time, in arrival order.
    EXPECT_EQ(view.alerts().currentKind(), ProcessPageAlerts::Kind::adminTermination);
    EXPECT_EQ(view.alerts().current()->text(), "Administrator Privileges Required");
    QTest::keyClick(view.alerts().current(), Qt::Key_Escape);
    // Escape clears the first request in the store as well as on screen, and only then does the
    // second prompt get its turn.
    ASSERT_TRUE(waitUntil([&] { return view.alerts().currentKind() == ProcessPageAlerts::Kind::adminPriority; }));
    EXPECT_FALSE(store->pendingAdminTermination());
    EXPECT_EQ(test::buttonTexts(*view.alerts().current()), "Authenticate & Apply | Cancel");
    // The store clearing its request takes the prompt away.
    store->setPendingAdminPriority(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return view.alerts().current() == nullptr; }));
    // Neither prompt was accepted, so the child must still be running.
    EXPECT_EQ(endingSignal(child, 300ms), -1);
}

TEST(ProcessPageFrame, TheDockFloatsOverTheColumnWhileARowIsSelectedAndTheInspectorNarrowsIt)
{
    ProcessPage page;
    auto* dock = new QWidget;
    dock->setMinimumSize(300, 44);
    page.view->setActionDock(dock);
    EXPECT_FALSE(dock->isVisible());

    // Taken before the inspector opens, as the measure for the narrowed column later.
    const int fullWidth = page.view->column()->width();
    page.store->setSelectedProcessID(::getpid());
    // Both conditions are needed: the page also counts as not moving before the dock has started
    // to rise.
    ASSERT_TRUE(waitUntil([&] { return dock->isVisible() && !page.view->isMoving(); }));
    EXPECT_EQ(dock->parentWidget(), page.view->column());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a column 800 high
    // the dock's bottom is 789, and 790 leaves the gap of 10.
    EXPECT_EQ(dock->geometry().bottom() + 1, page.view->column()->height() - 10);
    // Halving whole pixels can be off by one, so a difference of 1 is allowed.
    EXPECT_NEAR(dock->geometry().center().x(), page.view->column()->width() / 2, 1);

    page.store->setInspectedProcessID(::getpid());
    ASSERT_TRUE(waitUntil([&] { return page.view->inspector() != nullptr && page.view->inspectorPlace()->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return page.view->column()->width() < fullWidth && !page.view->isMoving(); }));
    EXPECT_EQ(page.view->inspectorPlace()->width(), ProcessesView::inspectorWidth);
    EXPECT_NEAR(dock->geometry().center().x(), page.view->column()->width() / 2, 1) << "the dock follows the column";

    // Selection and inspection are cleared one after the other, since the dock follows the first
    // and the inspector the second.
    page.store->setSelectedProcessID(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !dock->isVisible(); }));
    page.store->setInspectedProcessID(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return page.view->inspector() == nullptr && !page.view->inspectorPlace()->isVisible(); }));
}

// Samples of the dock's bottom edge, the inspector place's width and whether either is faded, taken on
// every turn of the event loop until the page stands still.
struct Motion {
    std::vector<int> dockBottoms;
    std::vector<int> inspectorWidths;
    bool faded = false;
};

// The sampling happens inside the wait's condition, so each evaluation adds one sample and the
// last one is taken when the motion has ended. A hidden widget adds none, which can leave a list
// empty. The fade flag stays set once an effect was seen on either widget, even if it is gone at
// the end.
Motion watchUntilStill(ProcessPage& page, QWidget& dock)
{
    Motion motion;
    waitUntil([&] {
        if (dock.isVisible())
            motion.dockBottoms.push_back(dock.geometry().bottom());
        if (page.view->inspectorPlace()->isVisible())
            motion.inspectorWidths.push_back(page.view->inspectorPlace()->width());
        motion.faded = motion.faded || dock.graphicsEffect() || page.view->inspectorPlace()->graphicsEffect();
        return !page.view->isMoving();
    });
    return motion;
}

TEST(ProcessPageFrame, TheDockRisesAndTheInspectorSlidesInThenNothingIsLeftRunning)
{
    ProcessPage page;
    auto* dock = new QWidget;
    dock->setMinimumSize(300, 44);
    page.view->setActionDock(dock);

    page.store->setSelectedProcessID(::getpid());
    // Updating right here starts the motion before the event loop turns, so the next lines still
    // see the starting position.
    page.view->refreshNow();
    EXPECT_TRUE(page.view->isMoving());
    EXPECT_GE(dock->geometry().top(), page.view->column()->height()) << "it starts below the column's edge";
    const Motion rise = watchUntilStill(page, *dock);
    ASSERT_GE(rise.dockBottoms.size(), 3u) << "it moves over several frames";
    // The same gap of 10 as a bottom edge: a column 800 high gives 789.
    const int restingBottom = page.view->column()->height() - 10 - 1;
    EXPECT_EQ(rise.dockBottoms.back(), restingBottom);
    EXPECT_TRUE(rise.faded);
    EXPECT_EQ(dock->graphicsEffect(), nullptr) << "no fade left once it stands";

    // Another row only swaps the contents: the dock does not move.
    ChildProcess other = ChildProcess::spawn({"/bin/sleep", "300"});
    page.entry(other.pid());
    page.store->setSelectedProcessID(other.pid());
    page.view->refreshNow();
    EXPECT_FALSE(page.view->isMoving());
    EXPECT_EQ(dock->geometry().bottom(), restingBottom);

    page.store->setInspectedProcessID(::getpid());
    page.view->refreshNow();
    const Motion slide = watchUntilStill(page, *dock);
    ASSERT_GE(slide.inspectorWidths.size(), 3u);
    EXPECT_LT(slide.inspectorWidths.front(), ProcessesView::inspectorWidth / 2) << "it comes in from the trailing edge";
    // Equal neighbours count as sorted, so two samples within one frame do not fail this; a step
    // back would.
    EXPECT_TRUE(std::ranges::is_sorted(slide.inspectorWidths));
    EXPECT_EQ(page.view->inspectorPlace()->width(), ProcessesView::inspectorWidth);
    // Only the place grows during the slide. The panel inside has its full width throughout, so
    // its contents are not laid out anew for every frame.
    EXPECT_EQ(page.view->inspector()->width(), ProcessesView::inspectorWidth) << "the panel keeps its width as it moves";
    EXPECT_EQ(page.view->inspectorPlace()->graphicsEffect(), nullptr);

    // Leaving: the panel goes at once, a picture of it slides out.
    page.store->setInspectedProcessID(std::nullopt);
    page.view->refreshNow();
    EXPECT_EQ(page.view->inspector(), nullptr);
    const Motion out = watchUntilStill(page, *dock);
    // An empty list would count as sorted, so this makes sure that the way out was seen at all.
    ASSERT_FALSE(out.inspectorWidths.empty());
    EXPECT_TRUE(std::ranges::is_sorted(out.inspectorWidths, std::greater<>()));
    EXPECT_FALSE(page.view->inspectorPlace()->isVisible());
    EXPECT_TRUE(page.view->inspectorPlace()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly).isEmpty()) << "the picture is gone too";

    // Off screen nothing moves: the end state is set at once.
    page.view->hide();
    page.store->setSelectedProcessID(std::nullopt);
    page.store->setInspectedProcessID(::getpid());
    page.view->refreshNow();
    EXPECT_FALSE(page.view->isMoving());
    // A plain isVisible() would be false for any child of the hidden page. Asking relative to the
    // page tells whether the dock itself was hidden.
    EXPECT_FALSE(dock->isVisibleTo(page.view.get()));
    EXPECT_EQ(page.view->inspectorPlace()->width(), ProcessesView::inspectorWidth);
}

}
}
