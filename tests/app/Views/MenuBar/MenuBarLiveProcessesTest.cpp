// This machine sampled for real behind the dashboard: a busy child among the five busiest, frozen,
// resumed and ended from its row; listeners found by their port and ended with Kill; a listener with a
// hostile name shown as it is. Every action reaches a real process and is checked with ps and waitpid.

#include "app/State/TelemetryStore.hpp"
#include "app/Views/MenuBar/MenuBarDashboardView.hpp"
#include "app/Views/MenuBar/MenuBarRows.hpp"
#include "app/Views/MenuBar/MenuBarSections.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"

#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

bool qWaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QTest::qWait(20);
    }
    return true;
}

char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The signal that ended a child, or 0 when it exited or did not end in time.
int endingSignal(pid_t pid, std::chrono::milliseconds deadline = 10s)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end)
            return 0;
        QTest::qWait(20);
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::uint16_t freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct LiveDashboard : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<TelemetryStore> store;
    std::unique_ptr<MenuBarDashboardView> view;

    void SetUp() override
    {
        test::widgetApp();
        TelemetryStoreEnvironment environment = fixture.environment(false);
        environment.backends = standardTelemetryBackendFactory();
        environment.clock = bootTimeSessionClock();
        // The update check a start schedules goes to a closed local port.
        environment.environment["ORVANTIS_UPDATE_FEED_URL"] = "http://127.0.0.1:9/manifest.json";
        store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(environment));
        store->setLanguageSetting(AppLanguage::english);
        // The popup open: foreground cadence.
        store->setIsMenuBarPopoverOpen(true);
        store->start();
        view = std::make_unique<MenuBarDashboardView>(*store, [] { }, [] { }, [] { }, nullptr);
        view->show();
    }

    void TearDown() override
    {
        view.reset();
        store->stop();
        store.reset();
    }

    TopProcessRow* rowOf(pid_t pid) const
    {
        for (TopProcessRow* row : view->topProcesses()->rows())
            if (!row->isHidden() && row->entry().pid == pid)
                return row;
        return nullptr;
    }

    PortRow* portRowOf(std::uint16_t port) const
    {
        for (PortRow* row : view->portSearch()->rows())
            if (!row->isHidden() && row->entry().port == port)
                return row;
        return nullptr;
    }

    // The listener's process sampled and its port listed, as the dashboard needs both for Kill.
    bool sampled(pid_t pid, std::uint16_t port)
    {
        return qWaitUntil(
            [&] {
                store->refreshListeningPorts();
                const auto& ports = store->listeningPorts();
                const auto& processes = store->processes();
                return std::any_of(ports.begin(), ports.end(), [&](const auto& p) { return p.port == port && p.pid == pid; })
                    && std::any_of(processes.begin(), processes.end(), [&](const auto& p) { return p.pid == pid; });
            },
            30s);
    }
};

TEST_F(LiveDashboard, ABusyChildIsAmongTheFiveAndItsRowFreezesResumesAndEndsIt)
{
    // Four spinning threads: busier than any single-threaded process on a loaded machine.
    test::ChildProcess busy = test::ChildProcess::spawn({ "perl", "-Mthreads", "-e",
        "my @t = map { threads->create(sub { 1 while 1 }) } 1 .. 4; $_->join for @t" });
    const pid_t pid = busy.pid();
    ASSERT_TRUE(qWaitUntil([&] { return rowOf(pid) != nullptr; }, 30s)) << "the busy child in the top 5";
    TopProcessRow* row = rowOf(pid);
    ASSERT_EQ(row->state(), TopProcessRow::State::freeze);
    row->stateButton()->click();
    ASSERT_TRUE(qWaitUntil([&] { return processState(pid) == 'T'; }, 5s)) << "the snowflake stops it";
    ASSERT_TRUE(qWaitUntil([&] { return store->frozenByOrvantisPIDs().contains(pid); }, 5s));

    // Hold the lists still: the stopped child leaves the busiest five at the next sample.
    store->setIsPaused(true);
    view->refresh();
    row = rowOf(pid);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->state(), TopProcessRow::State::resume);
    row->stateButton()->click();
    EXPECT_TRUE(qWaitUntil([&] { return processState(pid) == 'R' || processState(pid) == 'S'; }, 5s)) << "play resumes it";

    row->terminateButton()->click();
    EXPECT_EQ(endingSignal(busy.release()), SIGTERM) << "the cross ends it by SIGTERM";
}

TEST_F(LiveDashboard, ListenersAreFoundByTheirPortEndedByKillAndNamedLiterally)
{
    const std::uint16_t port = freePort();
    test::ChildProcess server = test::ChildProcess::spawn(
        { "python3", "-m", "http.server", "--bind", "127.0.0.1", std::to_string(port) });
    ASSERT_TRUE(sampled(server.pid(), port));
    QTest::keyClicks(view->portSearch()->field(), QStringLiteral(":%1").arg(port));
    EXPECT_EQ(view->portSearch()->shownRows(), 1);
    PortRow* row = portRowOf(port);
    ASSERT_NE(row, nullptr);
    row->killButton()->click();
    EXPECT_EQ(endingSignal(server.release()), SIGTERM);

    // A copy of the interpreter named like markup with an ampersand (a file name holds no "/").
    const std::filesystem::path copy = fixture.folder.path() / "<b>py&x";
    std::filesystem::copy_file(std::filesystem::canonical("/usr/bin/python3"), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    const std::uint16_t odd = freePort();
    test::ChildProcess hostile = test::ChildProcess::spawn(
        { copy.string(), "-m", "http.server", "--bind", "127.0.0.1", std::to_string(odd) });
    ASSERT_TRUE(sampled(hostile.pid(), odd));
    view->portSearch()->field()->setText(QStringLiteral(":%1").arg(odd));
    PortRow* oddRow = portRowOf(odd);
    ASSERT_NE(oddRow, nullptr);
    EXPECT_EQ(oddRow->nameText(), "<b>py&x");
    oddRow->killButton()->click();
    EXPECT_EQ(endingSignal(hostile.release()), SIGTERM);
}

TEST_F(LiveDashboard, FiveListenersSharingDigitsListFour)
{
    // Five ports that share their leading digits, bound by real servers.
    std::vector<std::unique_ptr<QTcpServer>> servers;
    std::uint16_t base = 0;
    for (std::uint16_t candidate = 47110; candidate < 47900 && servers.size() < 5; candidate += 10) {
        servers.clear();
        for (std::uint16_t i = 0; i < 5; ++i) {
            auto server = std::make_unique<QTcpServer>();
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(candidate + i)))
                break;
            servers.push_back(std::move(server));
        }
        base = candidate;
    }
    ASSERT_EQ(servers.size(), 5U);
    ASSERT_TRUE(qWaitUntil(
        [&] {
            store->refreshListeningPorts();
            return std::count_if(store->listeningPorts().begin(), store->listeningPorts().end(),
                       [&](const auto& p) { return p.port >= base && p.port < base + 5; })
                == 5;
        },
        30s));
    view->portSearch()->field()->setText(QString::number(base / 10));
    EXPECT_EQ(view->portSearch()->shownRows(), 4);
}

}
}
