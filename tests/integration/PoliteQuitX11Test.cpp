// The store's termination of an application with windows on a real X server: the window manager is
// asked to close its windows, and only a process without a window is signalled.

#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/integration/X11TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>

namespace orvantis
{
namespace
{

using test::ChildProcess;
using test::startProbe;
using test::waitUntil;

class PoliteQuitOnX : public ::testing::Test
{
protected:
    test::LocalStoreFixture fixture;
    std::unique_ptr<test::XClient> client;
    std::unique_ptr<TelemetryStore> store;

    void SetUp() override
    {
        client = test::openFixtureDesktop();
        ASSERT_TRUE(client);
        fixture.base.folder.write(
            "settings.conf", "[General]\nOrvantis.appLanguage=en\nOrvantis.autoCheckUpdates=false\n");
    }

    // Started as the application starts it, so the applications on screen are cached; then paused, the
    // test publishing its own samples.
    void startStore()
    {
        TelemetryStoreEnvironment environment = fixture.base.environment();
        environment.backends = fixture.factory;
        store = std::make_unique<TelemetryStore>(test::testHardware(), std::move(environment));
        store->start();
        store->setIsPaused(true);
    }

    ProcessEntry sampled(pid_t pid)
    {
        fixture.applyProcesses(*store);
        return test::entryFor(*store, pid);
    }

    bool isListed(pid_t pid) const
    {
        return std::ranges::find(store->processes(), pid, &ProcessEntry::pid) != store->processes().end();
    }

    bool waitForBanner()
    {
        return waitUntil([&] { return store->terminationBanner().has_value(); }, std::chrono::seconds(5));
    }

    static std::string terminated(const ProcessEntry& entry)
    {
        return fmt::format("Terminated {} (PID {}).", entry.name, entry.pid);
    }
};

TEST_F(PoliteQuitOnX, ARegularApplicationIsAskedToCloseEveryWindow)
{
    // SIGTERM would not end it: only closing both windows does.
    ChildProcess app = startProbe({ "--class", "OrvEditor", "--windows", "2", "--ignore-term" });
    ChildProcess bystander = startProbe({ "--class", "OrvViewer" });
    ASSERT_TRUE(client->waitForWindowCount(app.pid(), 2));
    ASSERT_TRUE(client->waitForWindowCount(bystander.pid(), 1));
    startStore();
    ASSERT_TRUE(store->cachedRunningApps().contains(app.pid()));
    ASSERT_TRUE(store->cachedRunningApps().at(app.pid()).isRegularApp);
    const ProcessEntry entry = sampled(app.pid());
    ASSERT_TRUE(isListed(app.pid()));

    store->terminateProcess(entry, false);
    EXPECT_EQ(app.wait(std::chrono::seconds(5)), 0) << "the probe exits 0 once its last window was closed";
    ASSERT_TRUE(waitForBanner());
    EXPECT_EQ(store->terminationBanner()->message, terminated(entry));
    EXPECT_TRUE(store->terminationBanner()->isSuccess);
    EXPECT_FALSE(isListed(entry.pid));
    EXPECT_FALSE(store->actionErrorMessage().has_value());

    EXPECT_EQ(client->windowsOf(bystander.pid()).size(), 1u) << "another application's window is left alone";
    EXPECT_PRED1(test::isAwake, test::processState(bystander.pid()));
}

TEST_F(PoliteQuitOnX, AnApplicationThatKeepsItsWindowIsOfferedAForceQuit)
{
    // As an editor asking whether to save: the close request is received and nothing happens.
    ChildProcess app = startProbe({ "--class", "OrvEditor", "--ignore-close", "--ignore-term" });
    ASSERT_TRUE(client->waitForWindowCount(app.pid(), 1));
    startStore();
    const ProcessEntry entry = sampled(app.pid());

    const auto asked = std::chrono::steady_clock::now();
    store->terminateProcess(entry, false);
    ASSERT_TRUE(waitForBanner());
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(600));
    EXPECT_EQ(store->terminationBanner()->message,
        fmt::format(
            "Process {} (PID {}) is still running after termination request.", entry.name, entry.pid));
    EXPECT_FALSE(store->terminationBanner()->isSuccess);
    ASSERT_TRUE(store->terminationBanner()->retryForceEntry.has_value());
    EXPECT_EQ(store->terminationBanner()->retryForceEntry->pid, app.pid());
    EXPECT_EQ(client->windowsOf(app.pid()).size(), 1u);
    EXPECT_TRUE(isListed(app.pid()));

    store->terminateProcess(*store->terminationBanner()->retryForceEntry, true);
    EXPECT_EQ(app.wait(std::chrono::seconds(5)), -1) << "killed by a signal";
    ASSERT_TRUE(waitUntil([&] { return store->terminationBanner()->message == terminated(entry); }));
    EXPECT_FALSE(store->actionErrorMessage().has_value());
    EXPECT_FALSE(isListed(entry.pid));
}

TEST_F(PoliteQuitOnX, AProcessWithoutAWindowIsSignalled)
{
    // An application still cached from when it had a window, now living on without one (as in a
    // tray), and a process that never had a window, though a sandboxed application's window names its pid.
    ChildProcess withdrawn = startProbe({ "--class", "Unlisted" });
    ChildProcess sleeper = ChildProcess::spawn({ "/bin/sleep", "30" });
    ChildProcess sandboxed
        = startProbe({ "--class", "Sandboxed", "--claim-pid", std::to_string(sleeper.pid()) });
    ASSERT_TRUE(client->waitForWindowCount(withdrawn.pid(), 1));
    const pid_t claimedPid = sleeper.pid();
    ASSERT_TRUE(client->waitForWindowCount(claimedPid, 1));
    startStore();
    ASSERT_TRUE(store->cachedRunningApps().contains(withdrawn.pid()));
    ASSERT_GT(withdrawn.pid(), 1);
    ::kill(withdrawn.pid(), SIGUSR1);
    // The store's event loop does not run meanwhile, so its cache still lists the application.
    ASSERT_TRUE(client->waitForWindowCount(withdrawn.pid(), 0));
    ASSERT_TRUE(store->cachedRunningApps().contains(withdrawn.pid()));

    for (ChildProcess* child : { &withdrawn, &sleeper }) {
        SCOPED_TRACE(child->pid());
        store->setTerminationBanner(std::nullopt);
        const ProcessEntry entry = sampled(child->pid());
        ASSERT_TRUE(isListed(child->pid()));
        store->terminateProcess(entry, false);
        EXPECT_EQ(child->wait(std::chrono::seconds(5)), -1) << "ended by SIGTERM";
        ASSERT_TRUE(waitForBanner());
        EXPECT_EQ(store->terminationBanner()->message, terminated(entry));
        EXPECT_FALSE(isListed(entry.pid));
    }
    EXPECT_EQ(client->windowsOf(claimedPid).size(), 1u) << "the sandboxed application's window stays";
    EXPECT_PRED1(test::isAwake, test::processState(sandboxed.pid()));
}

}
}
