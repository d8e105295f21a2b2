/*
 * Runs process actions of a TelemetryStore against real child processes and checks the effect on
 * the process, on the store's lists and marks, and on the banner or error shown to the user. The
 * usual path is to spawn a child, publish a process sample so that the store lists it, and hand
 * the sampled entry to an action. Results that come from a background action are polled with
 * waitUntil, while refusals and already ended processes are checked right after the call. Effects
 * are read back through ps, /proc, Qt signal spies and the frozen-process journal. The remote
 * group test replaces the backend factory to hold calls midway and watch where the remaining ones
 * go.
 */
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/support/ChildProcess.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <charconv>
#include <condition_variable>
#include <functional>
#include <csignal>
#include <thread>

#include <fmt/format.h>

namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::entryFor;
using test::LocalStoreFixture;
using test::runForOutput;
using test::waitUntil;

// Reads one ps column of one process as bare text. Padding and the newline are stripped, so a nice
// value printed as "  10\n" compares equal to "10". A field whose text contains spaces would lose
// them as well.
std::string psField(std::int32_t pid, const char* field)
{
    // The "=" after the field name gives the column an empty header, so ps prints nothing but the
    // value.
    std::string text = runForOutput({ "/bin/ps", "-o", std::string(field) + "=", "-p", std::to_string(pid) });
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

// Shared setup: a local store whose backend acts on this machine. Expected messages are Polish
// unless a test switches the language itself.
class ProcessActions : public ::testing::Test {
protected:
    LocalStoreFixture fixture;
    // Declared after the fixture that builds it, so it is destroyed first and never outlives what
    // the fixture provides.
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();

    void SetUp() override { store->setLanguageSetting(AppLanguage::polish); }

    // Publishes a new process sample to the store and returns a copy of the entry for the pid, so
    // the child must already be running. The copy gets the given name, which fixes the name in the
    // expected messages; the entry inside the store keeps the one that was sampled.
    ProcessEntry sampled(std::int32_t pid, const std::string& name)
    {
        fixture.applyProcesses(*store);
        ProcessEntry entry = entryFor(*store, pid, name);
        entry.name = name;
        return entry;
    }
};

TEST_F(ProcessActions, ATerminatedProcessDisappearsWithItsBanner)
{
    ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "30" });
    const ProcessEntry entry = sampled(child.pid(), "sleep");
    // Opens the inspector on the child so that the removal has something to clear; the inspected
    // pid must be empty afterwards.
    store->inspectProcess(child.pid());
    // The clock starts before the call, because the time until the banner appears is part of what
    // is checked.
    const auto started = std::chrono::steady_clock::now();
    store->terminateProcess(entry, false);
    ASSERT_TRUE(waitUntil([&] { return store->terminationBanner().has_value(); }));
    // A request without force leaves the process time to exit before its outcome is judged, so the
    // banner may not come sooner than 600 ms. The forced counterpart in the next test has to stay
    // below the same limit.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 600ms);
    EXPECT_EQ(store->terminationBanner()->message, fmt::format("Zakończono proces sleep (PID {}).", child.pid()));
    EXPECT_TRUE(store->terminationBanner()->isSuccess);
    EXPECT_FALSE(store->inspectedProcessID().has_value());
    EXPECT_FALSE(std::ranges::any_of(store->processes(), [&](const ProcessEntry& p) { return p.pid == child.pid(); }));
    EXPECT_FALSE(store->actionErrorMessage().has_value());

    // Signalling it again finds it gone (reaped now).
    const std::int32_t pid = child.pid();
    // Until it is waited for, the ended child remains a zombie and its pid still exists.
    // Collecting it here frees the pid, which is what the second termination has to notice.
    EXPECT_EQ(child.wait(), -1);
    // Checked without waiting: the first banner is still set, so polling for any banner would
    // prove nothing, and the already ended case must be reported before the call returns.
    store->terminateProcess(entry, true);
    EXPECT_EQ(store->terminationBanner()->message, fmt::format("Proces sleep (PID {}) został już zakończony.", pid));
}

TEST_F(ProcessActions, AProcessIgnoringTheRequestIsOfferedAForceQuit)
{
    // Forks rather than spawns because the child needs its own signal setup. The loop matters
    // since pause() returns after a handled signal; SIGKILL still ends the child because it cannot
    // be ignored.
    ChildProcess child = ChildProcess::fork([] {
        std::signal(SIGTERM, SIG_IGN);
        for (;;) {
            pause();
        }
        return 0;
    });
    // Waits until the child has really started ignoring signals. ps prints the ignored set as a
    // hex mask: ignoring SIGTERM alone, signal 15, sets bit 14 and reads 0000000000004000. If the
    // request came earlier, SIGTERM would still have its default effect and kill the child.
    ASSERT_TRUE(waitUntil([&] { return psField(child.pid(), "ignored") != "0000000000000000"; }));
    const ProcessEntry entry = sampled(child.pid(), "stubborn");
    store->setLanguageSetting(AppLanguage::english);
    store->terminateProcess(entry, false);
    ASSERT_TRUE(waitUntil([&] { return store->terminationBanner().has_value(); }));
    // Taken as a copy because the forced attempt below replaces the banner, while the old id and
    // the retry entry are still needed.
    const auto banner = *store->terminationBanner();
    EXPECT_FALSE(banner.isSuccess);
    EXPECT_EQ(banner.message,
        fmt::format("Process stubborn (PID {}) is still running after termination request.", child.pid()));
    // A failed polite request carries the entry to retry with, which lets the forced attempt use
    // it directly without looking the process up again.
    ASSERT_TRUE(banner.retryForceEntry.has_value());
    EXPECT_EQ(banner.retryForceEntry->pid, child.pid());

    const auto started = std::chrono::steady_clock::now();
    store->terminateProcess(*banner.retryForceEntry, true);
    // A banner is already present, so its changed id is the sign that the second attempt has
    // finished.
    ASSERT_TRUE(waitUntil([&] { return store->terminationBanner()->id != banner.id; }));
    // The forced attempt skips the grace period, so it must finish in less time than a polite one
    // needs at least.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 600ms);
    EXPECT_EQ(store->terminationBanner()->message, fmt::format("Terminated stubborn (PID {}).", child.pid()));
    // The unreaped child counts as gone, so no protection alert.
    EXPECT_FALSE(store->actionErrorMessage().has_value());
}

TEST_F(ProcessActions, FreezeAndResumeAreJournalledWithTheRealStartTime)
{
    ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "30" });
    ProcessEntry entry = sampled(child.pid(), "sleep");
    // Removes the start time from the entry, so the journal can only hold the right one if the
    // store looks it up itself. The record is compared with the collector's value below.
    entry.startTime.reset();
    store->suspendProcess(entry);
    ASSERT_TRUE(waitUntil([&] { return store->frozenByOrvantisPIDs().contains(child.pid()); }));
    // Only the first character of the state is compared: T means stopped, and ps may append
    // further flags after it.
    EXPECT_EQ(psField(child.pid(), "stat").front(), 'T');
    const auto records = store->frozenJournal().loadAll();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].pid, child.pid());
    // A pid alone does not identify a process, since the system reuses it. The start time stored
    // next to it tells the frozen process from a later one with the same number.
    EXPECT_TRUE(FrozenProcessJournal::matchesStartTime(records[0], ProcessCollector::processStartTime(child.pid())));

    store->resumeProcess(entry);
    ASSERT_TRUE(waitUntil([&] { return !store->frozenByOrvantisPIDs().contains(child.pid()); }));
    EXPECT_PRED1(test::isAwake, test::processState(child.pid()));
    // Resuming must also take the record out of the journal, otherwise the process would still be
    // listed as frozen there.
    EXPECT_TRUE(store->frozenJournal().loadAll().empty());
    EXPECT_EQ(store->terminationBanner()->message, fmt::format("Wznowiono proces sleep (PID {}).", child.pid()));
}

TEST_F(ProcessActions, ProtectedProcessesAreNeverFrozen)
{
    // Neither pid is sampled first. The second refusal overwrites the message of the first, so the
    // text compared below is the one for this test process.
    store->suspendProcess(entryFor(*store, 1, "init"));
    store->suspendProcess(entryFor(*store, getpid(), "tests"));
    EXPECT_EQ(store->actionErrorMessage(),
        fmt::format("Proces tests (PID {}) jest chroniony przed zamrożeniem, aby zapobiec zawieszeniu systemu.", getpid()));
    // An empty set right after the call would prove little. The pause gives a wrongly started
    // freeze time to run, and processing the events lets its result reach the store before the
    // check.
    std::this_thread::sleep_for(50ms);
    QCoreApplication::processEvents();
    EXPECT_TRUE(store->frozenByOrvantisPIDs().empty());
}

TEST_F(ProcessActions, PriorityTiersSetTheNiceValue)
{
    ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "30" });
    const ProcessEntry entry = sampled(child.pid(), "sleep");
    // The tiers run from nice 10 to nice 19. Raising the nice value of an own process needs no
    // privileges, so this order works for an ordinary user.
    for (const auto& [tier, nice] : { std::pair { ProcessPriorityTier::low, "10" }, { ProcessPriorityTier::eco, "19" } }) {
        store->setProcessPriority(entry, tier);
        // The mark is looked up with contains first because at() throws for a pid that has none
        // yet, and the condition is polled before the action has finished.
        ASSERT_TRUE(waitUntil([&] { return store->priorityByPID().contains(child.pid()) && store->priorityByPID().at(child.pid()) == tier; }));
        EXPECT_EQ(psField(child.pid(), "ni"), nice);
    }
    EXPECT_EQ(store->terminationBanner()->message, fmt::format("Zmieniono priorytet procesu sleep (PID {}) → Eco (+19).", child.pid()));
    store->setProcessPriority(entry, ProcessPriorityTier::normal);
    // The normal tier is represented by having no mark, so the map becomes empty instead of
    // holding an entry for it.
    ASSERT_TRUE(waitUntil([&] { return store->priorityByPID().empty(); }));
}

TEST_F(ProcessActions, KernelAndOwnPidsAreRefused)
{
    store->setLanguageSetting(AppLanguage::english);
    // Pid 0 belongs in the list because kill() takes it as the caller's whole process group, not
    // as a single process. The test's own pid must be refused for being the application itself,
    // although it is far above 1.
    for (const std::int32_t pid : { 0, 1, static_cast<std::int32_t>(getpid()) }) {
        // The expected text is the same for each pid, so without this reset a message left by the
        // previous round could satisfy the check.
        store->setActionErrorMessage(std::nullopt);
        store->terminateProcess(entryFor(*store, pid, "x"), true);
        EXPECT_EQ(store->actionErrorMessage(), "Cannot terminate Orvantis itself or a kernel process (PID ≤ 1).") << pid;
    }
}

TEST_F(ProcessActions, ARemoteHostsProcessesGoThroughItsBackendOnly)
{
    // The "remote" backend of this test acts on this machine's processes, so the outcome is observable.
    ChildProcess parent = ChildProcess::spawn({ "/bin/sh", "-c", "/bin/sleep 30; :" });
    // Starts at -1 because from_chars leaves the value untouched when pgrep prints nothing. The
    // condition below therefore stays false until the shell has started its child.
    std::int32_t child = -1;
    ASSERT_TRUE(waitUntil([&] {
        const std::string text = runForOutput({ "/usr/bin/pgrep", "-P", std::to_string(parent.pid()) });
        std::from_chars(text.data(), text.data() + text.size(), child);
        return child > 1;
    }));
    RemoteHostConfig host;
    host.id = UUID::random();
    host.displayName = "remote";
    host.host = "10.0.0.9";
    store->connectToRemoteHost(host);
    store->setIsPaused(true);
    // Descendants are read from the row nodes below, so the tree has to be built from the sample
    // that follows.
    store->setProcessDisplayMode(ProcessDisplayMode::tree);
    const ProcessEntry entry = sampled(parent.pid(), "sh");
    store->jumpToProcess(parent.pid());
    ASSERT_TRUE(store->rowNode(parent.pid()).has_value());
    // The exact list shows that the shell's sleep is known as its descendant before the group is
    // ended. Its later death is then the work of the group action.
    EXPECT_EQ(store->rowNode(parent.pid())->allDescendantPIDs, std::vector<Pid> { child });

    store->terminateProcessGroup(entry, true);
    ASSERT_TRUE(waitUntil([&] { return store->terminationBanner().has_value(); }));
    // The message has its own wording for a remote process, which shows that the store treated the
    // action as remote although the target runs here.
    EXPECT_EQ(store->terminationBanner()->message, fmt::format("Zakończono zdalny proces sh (PID {}).", parent.pid()));
    // A killed descendant can remain a zombie until its new parent collects it, so Z and X are
    // accepted besides the state for a missing process.
    EXPECT_TRUE(test::waitForState(child, "?ZX"));
    // The parent has not been waited for, so its pid still exists as a zombie; it must leave the
    // list all the same.
    EXPECT_FALSE(std::ranges::any_of(store->processes(), [&](const ProcessEntry& p) { return p.pid == parent.pid(); }));
    // Nothing of a remote host reaches this machine's journal.
    EXPECT_TRUE(store->frozenJournal().loadAll().empty());

    // A remote pid below 2 is refused before the backend is asked.
    store->setProcessPriority(entryFor(*store, 1, "init"), ProcessPriorityTier::low);
    EXPECT_EQ(store->actionErrorMessage(), ProcessActionError::cannotTerminateSelf().localizedMessage(ResolvedLanguage::pl));
}

TEST_F(ProcessActions, MarksAndRemovalsNotifyEvenWhenNothingChanges)
{
    ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "30" });
    const ProcessEntry entry = sampled(child.pid(), "sleep");
    // The spies are attached after the sample is published, so their counts start from zero at the
    // first action.
    QSignalSpy frozen(store.get(), &TelemetryStore::frozenByOrvantisPIDsChanged);
    QSignalSpy priorities(store.get(), &TelemetryStore::priorityByPIDChanged);

    // Each action twice: the second leaves the marks as they are and still tells the views.
    const std::vector<std::pair<std::function<void()>, std::pair<int, int>>> steps {
        { [&] { store->suspendProcess(entry); }, { 1, 0 } },
        { [&] { store->suspendProcess(entry); }, { 2, 0 } },
        { [&] { store->resumeProcess(entry); }, { 3, 0 } },
        { [&] { store->resumeProcess(entry); }, { 4, 0 } },
        { [&] { store->setProcessPriority(entry, ProcessPriorityTier::low); }, { 4, 1 } },
        { [&] { store->setProcessPriority(entry, ProcessPriorityTier::low); }, { 4, 2 } },
    };
    // The expected pairs are running totals of the frozen and the priority signals: after the
    // first resume they are 3 and 0, after the last step 4 and 2. Each step waits for its totals
    // before the next begins, so a signal too many fails just like a missing one.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        const auto [frozenCount, priorityCount] = steps[i].second;
        ASSERT_TRUE(waitUntil([&] { return frozen.count() == frozenCount && priorities.count() == priorityCount; }))
            << "step " << i << ": " << frozen.count() << " " << priorities.count();
    }

    // Removing a process that already exited: every list is told, also those that never held it.
    QSignalSpy processes(store.get(), &TelemetryStore::processesChanged);
    QSignalSpy ports(store.get(), &TelemetryStore::listeningPortsChanged);
    // Cleared so that the counts below belong to the removal alone and not to the steps above.
    frozen.clear();
    priorities.clear();
    ::kill(child.pid(), SIGKILL);
    // The child has to be collected before the call. As a zombie it would still own its pid, and
    // the store could not find it gone.
    child.wait();
    store->terminateProcess(entry, true);
    // The counts are read with no waiting, so the removal must have sent its signals by the time
    // terminateProcess returns. No frozen mark was left after the two resumes, yet that list is
    // notified as well.
    EXPECT_EQ(frozen.count(), 1);
    EXPECT_EQ(priorities.count(), 1);
    EXPECT_EQ(processes.count(), 1);
    EXPECT_EQ(ports.count(), 1);
    EXPECT_TRUE(store->priorityByPID().empty());
}

// The views hand over the entries they show: an element of the process list or of the rows, which the
// removal of a process that already exited changes before the banner is written.
TEST_F(ProcessActions, AnEntryWhosePidNowRunsAnotherProgramIsNeverSignalled)
{
    using Action = std::function<void(TelemetryStore&, const ProcessEntry&)>;
    // Each route to ending a process is run through the same checks: polite, forced, whole group
    // and with administrator rights.
    const std::vector<std::pair<const char*, Action>> actions {
        { "terminate", [](TelemetryStore& s, const ProcessEntry& e) { s.terminateProcess(e, false); } },
        { "force", [](TelemetryStore& s, const ProcessEntry& e) { s.terminateProcess(e, true); } },
        { "group", [](TelemetryStore& s, const ProcessEntry& e) { s.terminateProcessGroup(e, true); } },
        { "administrator", [](TelemetryStore& s, const ProcessEntry& e) { s.terminateWithAdmin(e, true); } },
    };
    for (const auto& [name, act] : actions) {
        ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "30" });
        ProcessEntry entry = sampled(child.pid(), "sleep");
        // The start time is dereferenced and shifted just below, so an entry without one has to
        // stop the test here.
        ASSERT_TRUE(entry.startTime.has_value()) << name;
        // The entry was confirmed for a program that started 5 s before the one holding the pid now.
        *entry.startTime -= 5s;
        act(*store, entry);
        // The mismatch must be found before anything is started in the background, hence no
        // polling for the banner.
        ASSERT_TRUE(store->terminationBanner().has_value()) << name;
        EXPECT_EQ(store->terminationBanner()->message, fmt::format("Proces sleep (PID {}) został już zakończony.", child.pid()))
            << name;
        // The listed entry goes away although the child is alive, because the process the user
        // confirmed counts as ended.
        EXPECT_FALSE(std::ranges::any_of(store->processes(), [&](const ProcessEntry& p) { return p.pid == child.pid(); }));
        // Leaves time for a signal sent by mistake to take effect and for queued results to be
        // handled; only then does finding the child awake mean something.
        std::this_thread::sleep_for(300ms);
        QCoreApplication::processEvents();
        EXPECT_PRED1(test::isAwake, test::processState(child.pid())) << name;
        EXPECT_FALSE(store->pendingAdminTermination().has_value()) << name;
        EXPECT_FALSE(store->actionErrorMessage().has_value()) << name;
        // Clears the banner so that the assertion in the next round cannot pass on this one.
        store->setTerminationBanner(std::nullopt);
    }
}

TEST_F(ProcessActions, AGroupKillChecksEachDescendantAgainstItsSampledEntry)
{
    // The two sleeps differ only in their argument, 30 or 31, and that is how they are told apart
    // below. The shell waits for both and so stays alive as the group's leader.
    ChildProcess leader = ChildProcess::spawn({ "/bin/sh", "-c", "/bin/sleep 30 & /bin/sleep 31 & wait" });
    std::vector<ProcessEntry> listed;
    // Finds a descendant by its command line, since both have the same name. The leader's own
    // command line contains both numbers, so the parent check is what excludes it. The result is
    // an iterator into the current list and becomes invalid when that list is replaced.
    const auto child = [&](const char* seconds) {
        return std::ranges::find_if(listed, [&](const ProcessEntry& entry) {
            return entry.ppid == leader.pid()
                && test::runForOutput({ "/bin/cat", fmt::format("/proc/{}/cmdline", entry.pid) }).find(seconds) != std::string::npos;
        });
    };
    // The list is sampled again on each attempt until both sleeps have appeared, because the shell
    // starts them some time after it was spawned itself.
    ASSERT_TRUE(waitUntil([&] {
        listed = fixture.factory->backend->sampleProcesses();
        return child("30") != listed.end() && child("31") != listed.end();
    }));
    const std::int32_t kept = child("31")->pid;
    const std::int32_t ended = child("30")->pid;
    // The pid of one descendant now runs a program that started 5 s after the sampled one.
    *child("31")->startTime += 5s;
    store->setProcessDisplayMode(ProcessDisplayMode::tree);
    store->setSelectedSection(NavSection::processes);
    TelemetryTickBundle bundle;
    // The altered list is applied by hand. Taking a new sample through the fixture would bring
    // back the true start time and undo the simulated pid reuse.
    bundle.processes = listed;
    const ProcessDigest digest = digestProcesses(listed);
    store->applyBackendTick(store->sessionGeneration(), bundle, digest.byPID, digest.topCPU, digest.topMemory, std::nullopt);

    const ProcessEntry root = entryFor(*store, leader.pid());
    // Both descendants must be known to the store, otherwise the survival of one could simply mean
    // that it was never considered.
    ASSERT_EQ(store->childProcesses(leader.pid()).size(), 2u);
    store->terminateProcessGroup(root, true);
    ASSERT_TRUE(waitUntil([&] { return store->terminationBanner().has_value(); }));
    // The group still ends with the success message for its leader, although one descendant was
    // passed over.
    EXPECT_EQ(store->terminationBanner()->message, fmt::format("Zakończono proces {} (PID {}).", root.name, leader.pid()));
    EXPECT_TRUE(test::waitForState(ended, "ZX?", 5s));
    // The survivor is the one whose listed start time lies 5 s away from the real one. It is
    // killed by its pid at the end because no ChildProcess object owns it.
    EXPECT_PRED1(test::isAwake, test::processState(kept));
    ::kill(kept, SIGKILL);
}

TEST_F(ProcessActions, EntriesOfThePublishedListsCanBeTerminatedDirectly)
{
    store->setProcessDisplayMode(ProcessDisplayMode::flat);
    // The two rounds take the entry from the flat process list and from the displayed rows, as
    // both are lists that a view may pass on.
    for (const bool fromRows : { false, true }) {
        ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "30" });
        const std::int32_t pid = child.pid();
        // Called only to publish the sample; the returned copy is dropped because the test has to
        // use the store's own element.
        sampled(pid, "sleep");
        ::kill(pid, SIGKILL);
        // Collects the child so that its pid is free while the store still lists it.
        child.wait();
        if (fromRows) {
            const auto row = std::ranges::find(store->displayedRowNodes(), pid, [](const ProcessRowNode& node) { return node.entry.pid; });
            ASSERT_NE(row, store->displayedRowNodes().end());
            // The argument lives inside the rows that this call goes on to change. The message
            // must still carry the right name and pid afterwards.
            store->terminateProcess(row->entry, true);
        } else {
            const auto entry = std::ranges::find(store->processes(), pid, &ProcessEntry::pid);
            ASSERT_NE(entry, store->processes().end());
            store->terminateProcess(*entry, true);
        }
        ASSERT_TRUE(store->terminationBanner().has_value());
        // The pid in the text ties the banner to this round, as the banner of the first round is
        // not cleared.
        EXPECT_EQ(store->terminationBanner()->message, fmt::format("Proces sleep (PID {}) został już zakończony.", pid))
            << (fromRows ? "row" : "list");
    }
}

// A remote host's backend that only records the pids it is asked to terminate, holding the calls until
// let go.
class HeldTerminationsBackend final : public TelemetryBackend {
public:
    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token) override
    {
        return { test::testHardware(), test::testProfile() };
    }
    TelemetryTickBundle nextSample(bool, bool, bool, std::stop_token) override { return {}; }
    // Records the pid before blocking, so the test can see that the call has arrived while it is
    // still held. The wait gives up the mutex, which keeps terminated() and release() usable in
    // the meantime.
    ProcessActionResult terminateProcess(std::int32_t pid, bool, bool) override
    {
        std::unique_lock lock(mutex_);
        terminated_.push_back(pid);
        // Once released the flag stays down, so later calls are recorded and return at once.
        released_.wait(lock, [&] { return !holding_; });
        return {};
    }
    ProcessActionResult suspendProcess(std::int32_t, const std::string&) override { return {}; }
    ProcessActionResult resumeProcess(std::int32_t) override { return {}; }
    ProcessActionResult setProcessPriority(std::int32_t, ProcessPriorityTier, bool) override { return {}; }
    void disconnect() override { }

    // Returns a copy made under the lock, because the store may be adding a pid from another
    // thread at the same moment.
    std::vector<std::int32_t> terminated()
    {
        std::scoped_lock lock(mutex_);
        return terminated_;
    }
    // The flag changes under the mutex so that a call between testing it and going to sleep cannot
    // miss the wake-up. A second release changes nothing, which matters because the test releases
    // explicitly and again on leaving its scope.
    void release()
    {
        {
            std::scoped_lock lock(mutex_);
            holding_ = false;
        }
        released_.notify_all();
    }

private:
    // Guards both the recorded pids and the holding flag.
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<std::int32_t> terminated_;
    bool holding_ = true;
};

// Gives the store a local backend that acts on this machine and a remote one that merely records.
// The remote one is created up front and returned for each connection, so the test can watch the
// same object that the store uses.
class SplitFactory final : public TelemetryBackendFactory {
public:
    std::shared_ptr<HeldTerminationsBackend> remote = std::make_shared<HeldTerminationsBackend>();
    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo&) override
    {
        return std::make_shared<test::LocalActionsBackend>();
    }
    void updateRunningApps(TelemetryBackend&, const RunningAppsMap&) override { }
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig&) override { return remote; }
    bool isPermanentAuthOrConfigError(const std::exception_ptr&) const override { return false; }
};

TEST_F(ProcessActions, ARemoteGroupKillEndsOnItsHostAfterASwitchToThisMachine)
{
    // This machine runs a process with the same pid as the remote group's leader.
    ChildProcess local = ChildProcess::spawn({ "/bin/sleep", "30" });
    auto factory = std::make_shared<SplitFactory>();
    TelemetryStoreEnvironment environment = fixture.base.environment();
    // The factory has to be replaced before the environment is moved into the store.
    environment.backends = factory;
    TelemetryStore remoteStore(test::testHardware(), std::move(environment));
    remoteStore.setLanguageSetting(AppLanguage::english);
    remoteStore.setIsPaused(true);
    RemoteHostConfig host;
    host.id = UUID::random();
    host.displayName = "remote";
    host.host = "10.0.0.9";
    remoteStore.connectToRemoteHost(host);
    remoteStore.setProcessDisplayMode(ProcessDisplayMode::tree);
    remoteStore.setSelectedSection(NavSection::processes);
    // Whatever happens below, no call is left held when the test ends.
    const std::unique_ptr<HeldTerminationsBackend, void (*)(HeldTerminationsBackend*)> letGo(
        factory->remote.get(), [](HeldTerminationsBackend* backend) { backend->release(); });

    // The leader is given the pid of the local sleep on purpose: a termination sent to the wrong
    // machine would then hit a real process and be noticed.
    ProcessEntry leader = test::process(local.pid(), "sleep", 0, 0);
    ProcessEntry member = test::process(4000001, "worker", 0, 0);
    // The parent link makes the worker a descendant of the leader, and so a part of the group.
    member.ppid = leader.pid;
    TelemetryTickBundle bundle;
    bundle.processes = std::vector { leader, member };
    const ProcessDigest digest = digestProcesses(*bundle.processes);
    remoteStore.applyBackendTick(
        remoteStore.sessionGeneration(), bundle, digest.byPID, digest.topCPU, digest.topMemory, "remote");

    remoteStore.terminateProcessGroup(leader, false);
    // The descendant is asked for first and its call is now held. Finding exactly one pid shows
    // that the leader's turn comes only after that call returns.
    ASSERT_TRUE(waitUntil([&] { return factory->remote->terminated() == std::vector<std::int32_t> { member.pid }; }));
    // The switch happens in the middle of the group action, with the leader still to be ended.
    // That remaining call must go to the remote backend chosen at the start, not to the one now
    // active.
    remoteStore.switchToLocal();
    factory->remote->release();

    ASSERT_TRUE(waitUntil([&] { return remoteStore.terminationBanner().has_value(); }));
    EXPECT_EQ(factory->remote->terminated(), (std::vector<std::int32_t> { member.pid, leader.pid }));
    EXPECT_EQ(remoteStore.terminationBanner()->message, fmt::format("Terminated remote process sleep (PID {}).", leader.pid));
    // Had the leader's termination followed the switch, this local process with the same pid would
    // have been ended.
    EXPECT_TRUE(test::isAwake(test::processState(local.pid())));
}

// Runs the store's side as the user "nobody" for a while; the saved uid keeps the way back to root.
class ActingAsNobody {
public:
    // Sets the real and effective uid to 65534 and keeps 0 as the saved one, without which the
    // destructor could not return to root. glibc applies the change to all threads of the process,
    // so background work loses the rights too. A failed call leaves active() false.
    ActingAsNobody() { active_ = ::setresuid(65534, 65534, 0) == 0; }
    ~ActingAsNobody()
    {
        // Restores root only if the constructor really gave it up.
        if (active_) {
            (void)::setresuid(0, 0, 0);
        }
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
};

TEST_F(ProcessActions, AnUnprivilegedUserGetsTheAdministratorRequests)
{
    // Without root the child would belong to the same user that later signals it, so no permission
    // would be missing.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to own the target and then give the rights up";
    }
    // Spawned while still root, which makes the child a process that "nobody" may neither signal
    // nor renice.
    ChildProcess child = ChildProcess::spawn({ "/bin/sleep", "30" });
    const ProcessEntry entry = sampled(child.pid(), "sleep");
    {
        // The scope limits the reduced rights to the two actions and the wait for their result;
        // root is back before the checks and before the child is cleaned up.
        const ActingAsNobody nobody;
        ASSERT_TRUE(nobody.active());
        store->terminateProcess(entry, true);
        store->setProcessPriority(entry, ProcessPriorityTier::high);
        ASSERT_TRUE(waitUntil([&] { return store->pendingAdminPriority().has_value(); }));
    }
    // A missing permission turns into a pending request that keeps the entry and the chosen
    // options, so the action can be repeated with administrator rights. It is not reported as an
    // error.
    ASSERT_TRUE(store->pendingAdminTermination().has_value());
    EXPECT_EQ(store->pendingAdminTermination()->entry.pid, child.pid());
    EXPECT_TRUE(store->pendingAdminTermination()->force);
    EXPECT_EQ(store->pendingAdminPriority()->entry.pid, child.pid());
    EXPECT_EQ(store->pendingAdminPriority()->tier, ProcessPriorityTier::high);
    EXPECT_FALSE(store->actionErrorMessage().has_value());
    // Until the request is confirmed nothing may have happened to the child, even though force was
    // asked for.
    EXPECT_PRED1(test::isAwake, test::processState(child.pid()));
}
}
}
