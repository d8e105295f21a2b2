/*
 * Checks how the store treats processes left frozen when it starts and stops, and how long its
 * banner stays. The tests stop real sleep children, enter them in a FrozenProcessJournal in the
 * fixture's folder and read their state back through ps. Entries written before the first start()
 * are candidates for recovery; those written later must stay frozen until stop().
 */
#include "core/Collectors/ProcessCollector.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

using test::ChildProcess;
using test::StoreFixture;
using test::waitUntil;

// The state may carry extra letters, as in "Ss" or "T+", so callers compare just the first one. A
// pid that no longer exists gives an empty string, for which substr(0, 1) is still valid.
std::string psState(pid_t pid)
{
    std::string state = test::runForOutput({ "ps", "-o", "stat=", "-p", std::to_string(pid) });
    while (!state.empty() && (state.back() == '\n' || state.back() == ' ')) {
        state.pop_back();
    }
    return state;
}

// Only ever signals the child itself: a failed spawn leaves no pid to signal (kill(-1) would reach every
// process of the user).
ChildProcess stoppedSleep()
{
    ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "60" });
    if (child.pid() <= 1) {
        ADD_FAILURE() << "could not start /bin/sleep";
        return child;
    }
    ::kill(child.pid(), SIGSTOP);
    // The signal takes effect with a delay. Without this wait a later "S" could come from a child
    // that had not stopped yet.
    EXPECT_TRUE(test::waitForState(child.pid(), "T"));
    return child;
}

class StoreLifecycle : public ::testing::Test {
protected:
    StoreFixture fixture;

    // Written before any store is built, so the banner texts compared below are English whatever
    // the machine's locale.
    void SetUp() override { fixture.folder.write("settings.conf", "[General]\nOrvantis.appLanguage=en\n"); }
    std::filesystem::path journalFile() const { return fixture.folder.path() / FrozenProcessJournal::fileName; }
};

TEST_F(StoreLifecycle, StartResumesJournalledProcessesWithMatchingStartTimes)
{
    ChildProcess first = stoppedSleep();
    ChildProcess second = stoppedSleep();
    ChildProcess reused = stoppedSleep();
    ASSERT_TRUE(first.pid() > 1 && second.pid() > 1 && reused.pid() > 1);
    {
        FrozenProcessJournal journal(fixture.folder.path());
        // The three entries differ in their start time: one exact, one not recorded, and one 5
        // seconds off, as if the pid had passed to another process. The first two are resumed,
        // hence the 2 in the banner.
        journal.recordFrozen(first.pid(), ProcessCollector::processStartTime(first.pid()), "sleep");
        journal.recordFrozen(second.pid(), std::nullopt, "sleep");
        journal.recordFrozen(reused.pid(), *ProcessCollector::processStartTime(reused.pid()) + 5s, "sleep");
    }
    auto store = fixture.makeStore();
    // Gives the in-memory set an entry, so that finding it empty later shows that recovery cleared
    // it.
    store->setFrozenByOrvantisPIDs({ first.pid() });
    store->start();

    EXPECT_EQ(psState(first.pid()).substr(0, 1), "S");
    EXPECT_EQ(psState(second.pid()).substr(0, 1), "S");
    EXPECT_EQ(psState(reused.pid()).substr(0, 1), "T") << "a pid whose start time differs is never signalled";
    ASSERT_TRUE(store->terminationBanner());
    EXPECT_EQ(store->terminationBanner()->message, "Automatically resumed 2 process(es) frozen before previous exit.");
    EXPECT_TRUE(store->terminationBanner()->isSuccess);
    EXPECT_FALSE(std::filesystem::exists(journalFile()));
    EXPECT_TRUE(store->frozenByOrvantisPIDs().empty());
    // The store left this child stopped, so the test continues it itself.
    if (reused.pid() > 1) {
        ::kill(reused.pid(), SIGCONT);
    }
}

TEST_F(StoreLifecycle, AJournalOfExitedProcessesIsClearedWithoutABanner)
{
    // The inner scope ends the child, which leaves a pid without a process. No start time is
    // recorded, so a mismatch cannot be the reason for skipping it.
    pid_t gone = 0;
    {
        ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "60" });
        ASSERT_GT(child.pid(), 1);
        gone = child.pid();
    }
    FrozenProcessJournal(fixture.folder.path()).recordFrozen(gone, std::nullopt, "sleep");
    auto store = fixture.makeStore();
    store->start();
    EXPECT_FALSE(store->terminationBanner());
    EXPECT_FALSE(std::filesystem::exists(journalFile()));
}

TEST_F(StoreLifecycle, ALaterStartNeitherRecoversNorRestarts)
{
    auto store = fixture.makeStore();
    store->start();
    ASSERT_EQ(fixture.factory->made.size(), 1u);
    ChildProcess frozen = stoppedSleep();
    ASSERT_GT(frozen.pid(), 1);
    // Entered after the first start(), so a second recovery would wrongly resume it.
    FrozenProcessJournal(fixture.folder.path()).recordFrozen(frozen.pid(), std::nullopt, "sleep");
    store->start();
    EXPECT_EQ(fixture.factory->made.size(), 1u);
    EXPECT_EQ(psState(frozen.pid()).substr(0, 1), "T") << "frozen during this run, so it stays frozen";
    EXPECT_TRUE(std::filesystem::exists(journalFile()));

    // stop() resumes it, ends the session and disconnects its backend.
    store->stop();
    EXPECT_EQ(psState(frozen.pid()).substr(0, 1), "S");
    EXPECT_FALSE(std::filesystem::exists(journalFile()));
    EXPECT_TRUE(waitUntil([&] { return fixture.factory->made[0]->disconnectCalls == 1; }));
    // One request may already be under way when the session ends, hence the allowance of one. A
    // session still running would add many in 50 ms, as each virtual wait takes about 2 ms.
    const std::size_t requests = fixture.factory->made[0]->requests().size();
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_LE(fixture.factory->made[0]->requests().size(), requests + 1);
}

TEST_F(StoreLifecycle, TheBannerDisappearsAfterFourSeconds)
{
    auto store = fixture.makeStore();
    store->showTerminationBanner("one", true, std::nullopt);
    // The first banner would expire at 4.0 s. The second appears at 2.5 s and is checked at 4.5 s,
    // when a leftover timer of the first would have removed it; its own time ends at 6.5 s.
    QThread::msleep(2500);
    store->showTerminationBanner("two", true, std::nullopt);
    QThread::msleep(2000);
    // msleep() handles no events, so a timer that has come due fires only here.
    QCoreApplication::processEvents();
    ASSERT_TRUE(store->terminationBanner()) << "a replacing banner stays its full four seconds";
    EXPECT_EQ(store->terminationBanner()->message, "two");
    EXPECT_TRUE(waitUntil([&] { return !store->terminationBanner(); }, 3s));
}

}
}
