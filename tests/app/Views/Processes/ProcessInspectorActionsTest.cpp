/*
 * Uses the process page on real child processes and checks each action twice: on the process
 * itself, by its state or ending signal, and on the page, by its buttons, alert and toast. A click
 * on an ending button first opens an alert; only the button pressed there sends the request, whose
 * outcome comes back as a banner in the store and a toast on the page. Outcomes arrive later, so
 * the tests wait for them, and they publish a new sample before reading labels that depend on it.
 */
#include "app/Design/Theme.hpp"
#include "app/Views/Processes/InspectorActions.hpp"
#include "app/Views/Processes/InspectorDetails.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "app/Views/Processes/TerminationToast.hpp"
#include "tests/app/Views/Processes/ProcessPageTestSupport.hpp"

#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>
#include <csignal>
#include <fmt/format.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::endingSignal;
using test::press;
using test::ProcessPage;
using test::waitUntil;

// Opens the process in the inspector as another page would, and waits for the panel.
ProcessInspectorView* open(ProcessPage& page, pid_t pid)
{
    // The child has only just started, so the store gets a new process list before it is told to
    // jump to that pid.
    page.fixture.applyProcesses(*page.store);
    page.store->jumpToProcess(pid);
    // Gives null when the panel doesn't appear in time, which is why callers assert on the result
    // before using it. The pid is compared too, as an inspector may already be open on another
    // process.
    if (!waitUntil([&] { return page.view->inspector() && page.view->inspector()->entry().pid == pid; }))
        return nullptr;
    return page.view->inspector();
}

// Publishes a fresh sample and lets the page take it.
void sample(ProcessPage& page)
{
    // Publishing alone changes the store; the refresh makes the page take it now, so the next line
    // of a test can read the labels without waiting.
    page.fixture.applyProcesses(*page.store);
    page.view->refreshNow();
}

TEST(ProcessInspectorActions, FreezeResumeAndEndTaskOnARealProcess)
{
    ProcessPage page;
    ChildProcess child = ChildProcess::spawn({"/bin/sleep", "300"});
    ProcessInspectorView* inspector = open(page, child.pid());
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->nameText(), "sleep");
    EXPECT_TRUE(inspector->subtitleText().startsWith(QStringLiteral("PID %1 · ").arg(child.pid())));
    ProcessPageButton* freeze = inspector->actions()->freezeButton();
    EXPECT_EQ(freeze->text(), "Freeze");
    EXPECT_EQ(freeze->toolTip(), "Freeze process (SIGSTOP)");

    freeze->click();
    // T is the state of a process stopped by a signal, so this shows that SIGSTOP reached the
    // child before the store's own bookkeeping is looked at.
    ASSERT_TRUE(test::waitForState(child.pid(), "T"));
    ASSERT_TRUE(waitUntil([&] { return page.store->frozenByOrvantisPIDs().contains(child.pid()); }));
    // The freeze is also written to the journal, with pid and start time together, because a pid
    // alone may later belong to another process.
    const std::vector<FrozenProcessRecord> records = page.store->frozenJournal().loadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pid, child.pid());
    const ProcessEntry sampled = page.entry(child.pid());
    ASSERT_TRUE(sampled.startTime.has_value());
    // The journal keeps the nearest millisecond; a start time a hair below x.450 s is kept as x.450.
    EXPECT_EQ(records[0].startTimeEpochMs,
              std::llround(std::chrono::duration<double, std::milli>(sampled.startTime->time_since_epoch()).count()));
    ASSERT_TRUE(waitUntil([&] { return page.view->toast() != nullptr; }));
    EXPECT_EQ(page.view->toast()->accent(), Theme::liveGreen());
    // The button was read before the freeze and is the same object here; the new sample changes
    // its text in place.
    sample(page);
    EXPECT_EQ(freeze->text(), "Resume");
    EXPECT_EQ(freeze->accessibleName(), "Resume process");

    freeze->click();
    // A resumed sleep may be seen either sleeping or briefly running, so both states are accepted.
    ASSERT_TRUE(test::waitForState(child.pid(), "SR"));
    ASSERT_TRUE(waitUntil([&] { return !page.store->frozenByOrvantisPIDs().contains(child.pid()); }));
    // Resuming has to take the record out again, or the journal would still list a process that is
    // running.
    EXPECT_TRUE(page.store->frozenJournal().loadAll().empty());
    sample(page);
    EXPECT_EQ(freeze->text(), "Freeze");

    inspector->actions()->endButton()->click();
    QMessageBox* box = page.alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Terminate process?");
    EXPECT_EQ(test::buttonTexts(*box), "Cancel | End Task | Force Quit");
    // Copied while the child is running, for the toast's message that is compared after it has
    // ended.
    const pid_t pid = child.pid();
    ASSERT_TRUE(press(*box, "End Task"));
    // "End Task" must ask with SIGTERM; a SIGKILL here would mean the child got no chance to clean
    // up.
    EXPECT_EQ(endingSignal(child), SIGTERM);
    // Waits for the toast and for the closed inspector together, as the toast of the earlier
    // freeze could satisfy the first half alone.
    ASSERT_TRUE(waitUntil([&] { return page.view->toast() && page.view->inspector() == nullptr; }));
    EXPECT_EQ(page.view->toast()->messageLabel()->accessibleName().toStdString(),
              fmt::format("Terminated sleep (PID {}).", pid));
}

TEST(ProcessInspectorActions, AProcessIgnoringTermIsOfferedAForceQuitFromTheToast)
{
    ProcessPage page;
    ChildProcess child = ChildProcess::fork([] {
        std::signal(SIGTERM, SIG_IGN);
        // Loops because pause() returns after each handled signal; the return below is never
        // reached and only gives the lambda its result type.
        for (;;)
            pause();
        return 0;
    });
    // Waits until ps reports SIGTERM as ignored, since a request sent before the child has called
    // signal() would simply end it. The mask is hexadecimal with signal n at bit n - 1: SIGTERM is
    // 15, so bit 14 is set, which is 0x4000.
    ASSERT_TRUE(waitUntil([&] {
        return test::runForOutput({"/bin/ps", "-o", "ignored=", "-p", std::to_string(child.pid())}).find("0000000000004000")
            != std::string::npos;
    }));
    ProcessInspectorView* inspector = open(page, child.pid());
    ASSERT_NE(inspector, nullptr);
    inspector->actions()->endButton()->click();
    ASSERT_NE(page.alert(), nullptr);
    ASSERT_TRUE(press(*page.alert(), "End Task"));
    // isVisibleTo() asks whether the button is shown within its toast, whatever the state of the
    // window around them.
    ASSERT_TRUE(waitUntil([&] { return page.view->toast() && page.view->toast()->forceButton()->isVisibleTo(page.view->toast()); }));
    EXPECT_EQ(page.view->toast()->accent(), Theme::warningAmber());
    EXPECT_EQ(page.view->toast()->forceButton()->text(), "Force Quit (SIGKILL)");

    page.view->toast()->forceButton()->click();
    // SIGKILL can't be ignored, so the child that outlived "End Task" ends here.
    EXPECT_EQ(endingSignal(child), SIGKILL);
    // A toast is already up, so waiting for any toast would pass at once; the change of accent
    // from amber to green marks the new outcome.
    ASSERT_TRUE(waitUntil([&] { return page.view->toast() && page.view->toast()->accent() == Theme::liveGreen(); }));
    EXPECT_FALSE(page.view->toast()->forceButton()->isVisibleTo(page.view->toast()));
    page.view->toast()->closeButton()->click();
    EXPECT_TRUE(waitUntil([&] { return page.view->toast() == nullptr; }));
}

TEST(ProcessInspectorActions, AGroupEndsWholeAndRelatedRowsMoveTheInspector)
{
    ProcessPage page;
    // The shell starts three sleeps in the background, and its wait keeps it alive as their
    // parent.
    ChildProcess shell = ChildProcess::spawn({"/bin/dash", "-c", "sleep 300 & sleep 300 & sleep 300 & wait"});
    ASSERT_TRUE(waitUntil([&] {
        return test::runForOutput({"/usr/bin/pgrep", "-P", std::to_string(shell.pid())}).size() >= 3 * 2;
    }));
    page.store->setProcessDisplayMode(ProcessDisplayMode::tree);
    ProcessInspectorView* inspector = open(page, shell.pid());
    ASSERT_NE(inspector, nullptr);
    sample(page);
    EXPECT_EQ(inspector->details()->relatedTitle(), "Group Members / Child Processes (3)");
    EXPECT_FALSE(inspector->details()->relatedMemory().isEmpty());
    // The button counts the shell itself with its three children, while the title above counts the
    // children only.
    EXPECT_EQ(inspector->actions()->groupButton()->text(), "End Process Group (4)");
    const std::vector<std::int32_t> children = inspector->details()->relatedPIDs();
    // Fatal on purpose: the code below indexes the first child and the first related row.
    ASSERT_EQ(children.size(), 3u);

    // A related row moves the inspector (and the selection) to that process.
    inspector->details()->relatedRow(0)->click();
    ASSERT_TRUE(waitUntil([&] { return page.view->inspector() && page.view->inspector()->entry().pid == children[0]; }));
    EXPECT_EQ(page.store->selectedProcessID(), children[0]);
    // A sleep has no children, so there is no group to end and the button is hidden.
    EXPECT_FALSE(page.view->inspector()->actions()->groupButton()->isVisibleTo(page.view->inspector()));
    page.store->setInspectedProcessID(shell.pid());
    ASSERT_TRUE(waitUntil([&] { return page.view->inspector()->entry().pid == shell.pid(); }));

    page.view->inspector()->actions()->groupButton()->click();
    QMessageBox* box = page.alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Terminate entire process group?");
    EXPECT_EQ(box->informativeText().toStdString(),
              fmt::format("Are you sure you want to terminate dash (PID {}) along with 3 child processes?", shell.pid()));
    ASSERT_TRUE(press(*box, "End Task"));
    // Minus one stands for a process that has not ended within the wait. Which signal ended the
    // shell is left open; that it ended is what counts.
    EXPECT_NE(endingSignal(shell), -1);
    // The sleeps are the shell's children and not the test's, so the test can't wait on them. Each
    // must either be gone or be a zombie that its new parent has yet to reap.
    for (std::int32_t pid : children)
        EXPECT_TRUE(waitUntil([&] { return test::processState(pid) == '?' || test::processState(pid) == 'Z'; })) << pid;
}

TEST(ProcessInspectorActions, AForcedRequestOffersTwoButtonsAndTheOwnProcessIsProtected)
{
    ProcessPage page;
    // Inspects the test program itself, which the page refuses to freeze: a stopped process could
    // not resume itself.
    ProcessInspectorView* inspector = open(page, ::getpid());
    ASSERT_NE(inspector, nullptr);
    ProcessPageButton* freeze = inspector->actions()->freezeButton();
    EXPECT_EQ(freeze->text(), "Protected");
    EXPECT_FALSE(freeze->isEnabled());
    EXPECT_EQ(freeze->toolTip(), "System process protected from freezing");
    EXPECT_EQ(inspector->actions()->priorityButton()->text(), "QoS: Normal (0)");

    inspector->actions()->forceButton()->click();
    ASSERT_NE(page.alert(), nullptr);
    EXPECT_EQ(page.alert()->text(), "Force quit process?");
    // A request that is already forced leaves out "End Task", the milder choice.
    EXPECT_EQ(test::buttonTexts(*page.alert()), "Cancel | Force Quit (SIGKILL)");
    // The alert must be cancelled and not confirmed, since its target is the running test.
    QTest::keyClick(page.alert(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return page.alert() == nullptr; }));
}

TEST(ProcessInspectorActions, AConfirmedEntryFromAnotherStartSignalsNothing)
{
    ProcessPage page;
    ChildProcess child = ChildProcess::spawn({"/bin/sleep", "300"});
    // A copy of the child's entry whose start time is then moved back five seconds: same pid,
    // different process, as when a pid has been reused since the alert opened.
    ProcessEntry stale = page.entry(child.pid());
    ASSERT_TRUE(stale.startTime.has_value());
    *stale.startTime -= std::chrono::seconds(5);
    // The arguments after the entry are force and group, so this asks for a forced end of one
    // process.
    page.view->requestTermination(stale, true, false);
    ASSERT_TRUE(press(*page.alert(), "Force Quit (SIGKILL)"));
    // The child must still be running after half a second. Entries are matched by pid and start
    // time, and a mismatch means no signal at all.
    EXPECT_EQ(endingSignal(child, 500ms), -1) << "a reused pid was signalled";
    ASSERT_TRUE(waitUntil([&] { return page.store->terminationBanner().has_value(); }));
    // The message speaks of the process in the entry, which is gone as far as its start time
    // tells, although the child with that pid lives on.
    EXPECT_EQ(page.store->terminationBanner()->message, fmt::format("Process sleep (PID {}) has already exited.", child.pid()));
}

}
}
