/*
 * Tests the store's listening ports, containers and saved hosts, and what changes when it shows a
 * remote host instead of this machine. Some tests use real programs, such as a Python web server,
 * curl and a D-Bus daemon, to check that commands and messages work outside the store. The fixture
 * supplies the store and its backend, and addresses to be opened are collected in a list. Results
 * that arrive later are awaited with waitUntil(), while the absence of a result is checked after a
 * fixed pause. Tests that need other environment callbacks build a store of their own over the
 * same settings.
 */
#include "tests/app/State/LocalActionsBackend.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/FlightFrameSamples.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace orvantis {
namespace {

using test::ChildProcess;
using test::LocalStoreFixture;
using test::runForOutput;
using test::waitUntil;

// A port of the range this suite owns that nothing listens on yet.
std::uint16_t freePort()
{
    // The probe is closed at the end of each round, which frees the port for the server started
    // next. If all of 38600 to 38699 are taken the result is 0, which the caller must check.
    for (std::uint16_t port = 38600; port < 38700; ++port) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port)) {
            return port;
        }
    }
    return 0;
}

// Each call draws a new id, so two hosts with equal names and addresses are still different
// entries. The port and user keep their defaults, 22 and empty.
RemoteHostConfig host(std::string name, std::string address)
{
    RemoteHostConfig config;
    config.id = UUID::random();
    config.displayName = std::move(name);
    config.host = std::move(address);
    return config;
}

class PortsAndHosts : public ::testing::Test {
protected:
    LocalStoreFixture fixture;
    // Declared after the fixture because it is built from it; it is also destroyed first.
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();
    std::vector<QUrl> opened;

    void SetUp() override
    {
        store->setLanguageSetting(AppLanguage::english);
        // Belongs to this store object: a test that replaces the store must set it again if it
        // wants addresses recorded.
        store->openURL = [this](const QUrl& url) { opened.push_back(url); };
    }
};

TEST_F(PortsAndHosts, ALocalWebServerAppearsAndItsCurlCommandReachesIt)
{
    const std::uint16_t port = freePort();
    ASSERT_NE(port, 0);
    ChildProcess server = ChildProcess::spawn(
        { "/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", "/" });
    // The process exists before its socket listens, so the test asks until the server answers 200.
    ASSERT_TRUE(waitUntil([&] { return runForOutput({ "/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", fmt::format("http://127.0.0.1:{}/", port) }) == "200"; }));

    // Gives the store its process list, which processEntry() needs below to trace the port back to
    // the server.
    fixture.applyProcesses(*store);
    // Attached before the refresh, so that the signal cannot be missed.
    QSignalSpy ports(store.get(), &TelemetryStore::listeningPortsChanged);
    store->refreshListeningPorts();
    ASSERT_TRUE(waitUntil([&] { return ports.count() > 0; }));
    // Matches the pid as well as the port, as the list also holds ports of other programs on this
    // machine.
    const auto found = std::ranges::find_if(store->listeningPorts(), [&](const ListeningPortEntry& entry) {
        return entry.port == port && entry.pid == server.pid();
    });
    ASSERT_NE(found, store->listeningPorts().end());
    EXPECT_EQ(store->processEntry(*found).pid, server.pid());

    store->copyCurlCommand(*found);
    const std::string command = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(command, fmt::format("curl -i http://localhost:{}", port));
    EXPECT_EQ(store->terminationBanner()->message, "Copied command: " + command);
    // The copied command is run as it stands, with -s added to silence the progress display. Its
    // -i option prints the headers first, so the reply begins with the status line, which Python's
    // server sends as HTTP/1.0.
    const std::string reply = runForOutput({ "/bin/sh", "-c", command + " -s" });
    EXPECT_TRUE(reply.starts_with("HTTP/1.0 200")) << reply;

    store->openPortInBrowser(*found);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString().toStdString(), fmt::format("http://127.0.0.1:{}", port));
}

TEST_F(PortsAndHosts, BrowserAddressesFollowTheBindAddressAndTheShownHost)
{
    // No remote means that this machine is shown; no url means that nothing may be opened.
    struct Case {
        std::string bind;
        bool tcp;
        std::optional<std::string> remote;
        std::optional<std::string> url;
    };
    const std::vector<Case> cases { { "::1", true, {}, "http://[::1]:8080" }, { "0.0.0.0", true, {}, "http://localhost:8080" },
        { "*", true, {}, "http://localhost:8080" }, { "192.168.1.10", false, {}, std::nullopt },
        { "::", true, " fe80::1 ", "http://[fe80::1]:8080" }, { "0.0.0.0", true, "build.example", "http://build.example:8080" },
        { "0.0.0.0", true, "evil host; rm -rf x", std::nullopt } };
    for (const Case& c : cases) {
        if (c.remote) {
            const RemoteHostConfig config = host("remote", *c.remote);
            store->addOrUpdateRemoteHost(config);
            store->setActiveRemoteHostID(config.id);
        } else {
            store->setActiveRemoteHostID(std::nullopt);
        }
        // Drops what the previous case opened, so the checks below count this case alone.
        opened.clear();
        store->openPortInBrowser(ListeningPortEntry(42, 8080, c.tcp, false, c.bind, "srv", "/srv", false));
        if (c.url) {
            ASSERT_EQ(opened.size(), 1u) << c.bind;
            EXPECT_EQ(opened[0].toString().toStdString(), *c.url);
        } else {
            EXPECT_TRUE(opened.empty()) << c.bind;
        }
    }
}

TEST_F(PortsAndHosts, AHostileHostNameGivesACommandThatRunsNothingElse)
{
    const test::TemporaryFolder folder;
    const std::string marker = (folder.path() / "ran").string();
    // Holds both a command substitution and a second command after a semicolon. Either would
    // create the marker file if the shell saw it unquoted.
    const RemoteHostConfig hostile = host("imported", fmt::format("localhost$(touch {});touch {}", marker, marker));
    store->addOrUpdateRemoteHost(hostile);
    store->setActiveRemoteHostID(hostile.id);
    store->copyCurlCommand(ListeningPortEntry(42, 9, true, false, "127.0.0.1", "srv", "/srv", false));
    const std::string command = QGuiApplication::clipboard()->text().toStdString();
    // The opening single quote is what makes the shell take the whole address as one literal
    // argument.
    EXPECT_TRUE(command.starts_with("curl -i 'http://")) << command;
    // Runs the command for real, for at most a second. Whether curl connects does not matter, only
    // that the marker is still absent afterwards.
    runForOutput({ "/bin/sh", "-c", command + " -s --max-time 1" });
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(PortsAndHosts, ContainersBehindAPortAndAStaleListIsDropped)
{
    ContainerInfo web;
    web.id = "abc";
    web.name = "web";
    // The first mapping has no host port; the second publishes container port 80 as 8080. Looking
    // up 8080 therefore finds a container, though the mapping says udp and the entry is TCP, while
    // looking up 80 finds none.
    web.ports = { { 80, std::nullopt, "tcp", {} }, { 80, 8080, "udp", "::" } };
    // A second container with the same ports, so that the lookup has two candidates; the first in
    // the list, "abc", is expected.
    ContainerInfo other = web;
    other.id = "def";
    other.name = "other";
    fixture.factory->backend->containers = { web, other };
    store->refreshContainers();
    ASSERT_TRUE(waitUntil([&] { return store->containers().size() == 2; }));
    EXPECT_EQ(store->container(ListeningPortEntry(1, 8080, true, false, "0.0.0.0", "x", "", false))->id, "abc");
    EXPECT_FALSE(store->container(ListeningPortEntry(1, 80, true, false, "0.0.0.0", "x", "", false)));

    // "pause" is no action of its own: the container is restarted, and the outcome of an earlier host dropped.
    fixture.factory->backend->containers = {};
    store->controlContainer(web, "pause");
    store->switchToLocal();
    // The switch follows the request at once, so its outcome belongs to a session that has ended.
    // The pause gives that outcome time to arrive, and processEvents() would deliver it if it were
    // not dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->terminationBanner().has_value());
}

TEST_F(PortsAndHosts, SavedHostsRoundTripThroughTheSettingsFile)
{
    RemoteHostConfig first = host("first", "10.0.0.1");
    RemoteHostConfig second = host("second", "10.0.0.2");
    store->addOrUpdateRemoteHost(first);
    store->addOrUpdateRemoteHost(second);
    // Saved again under the same id, the host is updated in place: the list still has two entries,
    // with first in front.
    first.port = 2222;
    first.user = "ops";
    store->addOrUpdateRemoteHost(first);
    ASSERT_EQ(store->savedRemoteHosts(), (std::vector { first, second }));

    const auto storedJSON = [&] {
        QSettings settings(fixture.base.settingsPath(), QSettings::IniFormat);
        const QVariant value = settings.value("Orvantis.remoteHosts");
        // The value may come back from the file as bytes or as text, so both forms are accepted.
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray().toStdString() : value.toString().toStdString();
    };
    const test::TemporaryFolder folder;
    const auto python = [&](const std::string& json, const std::string& program) {
        const auto path = folder.path() / "hosts.json";
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // Python opens the file.
        std::ofstream(path) << json;
        return runForOutput({ "/usr/bin/python3", "-c", program, path.string() });
    };
    // Parsing with Python shows that the stored text is valid JSON for a reader other than the
    // store, with the field names and values expected.
    EXPECT_EQ(python(storedJSON(), "import json,sys; h=json.load(open(sys.argv[1])); print([(x['displayName'], x['port'], x['user'], x['id']) for x in h])"),
        fmt::format("[('first', 2222, 'ops', '{}'), ('second', 22, '', '{}')]\n", first.id.text(), second.id.text()));

    std::vector<UUID> forgotten;
    auto environment = fixture.base.environment();
    // The base environment brings a factory of its own, so the one of this fixture has to be put
    // in its place.
    environment.backends = fixture.factory;
    environment.deleteHostPassword = [&](const UUID& id) { forgotten.push_back(id); };
    // The old store is gone before the new one is built, so the hosts found below can only come
    // from the saved settings.
    store.reset();
    store = std::make_unique<TelemetryStore>(test::testHardware(), std::move(environment));
    ASSERT_EQ(store->savedRemoteHosts(), (std::vector { first, second }));
    store->connectToRemoteHost(second);
    EXPECT_EQ(store->activeRemoteHostID(), second.id);
    // Deleting a host that is not active leaves the connection alone; deleting the active one,
    // below, returns the store to this machine. In both cases the host's password is removed too.
    store->deleteRemoteHost(first.id);
    EXPECT_EQ(store->activeRemoteHostID(), second.id);
    store->deleteRemoteHost(second.id);
    EXPECT_FALSE(store->activeRemoteHostID().has_value());
    EXPECT_FALSE(store->connectionState().isRemote());
    EXPECT_EQ(forgotten, (std::vector { first.id, second.id }));
    EXPECT_EQ(python(storedJSON(), "import json,sys; print(json.load(open(sys.argv[1])))"), "[]\n");
}

// The host sheet and the sidebar pass entries of the saved list itself, which the operations replace.
TEST_F(PortsAndHosts, OperationsOnEntriesOfTheSavedListItself)
{
    std::vector<UUID> forgotten;
    auto environment = fixture.base.environment();
    environment.backends = fixture.factory;
    environment.deleteHostPassword = [&](const UUID& id) { forgotten.push_back(id); };
    store = std::make_unique<TelemetryStore>(test::testHardware(), std::move(environment));
    const RemoteHostConfig first = host("first", "10.0.0.1");
    const RemoteHostConfig second = host("second", "10.0.0.2");
    store->addOrUpdateRemoteHost(first);
    store->addOrUpdateRemoteHost(second);

    // The argument refers into the store's own list, so the store must not rely on it after
    // changing that list.
    store->connectToRemoteHost(store->savedRemoteHosts()[0]);
    EXPECT_EQ(store->activeRemoteHostID(), first.id);
    // Checked without handling events in between, so the connecting state has to be set within the
    // call itself.
    EXPECT_EQ(store->connectionState(), (RemoteConnectionState { connection_state::Connecting { "first" } }));
    // The id is part of the entry being removed. Read after the removal it could be the second
    // host's id or freed memory, so the forgotten id must still be the first one's.
    store->deleteRemoteHost(store->savedRemoteHosts()[0].id);
    EXPECT_EQ(forgotten, std::vector { first.id });
    EXPECT_FALSE(store->activeRemoteHostID().has_value());
    EXPECT_EQ(store->savedRemoteHosts(), std::vector { second });
}

TEST_F(PortsAndHosts, FlightFramesOfEachHostStayApart)
{
    const RemoteHostConfig remote = host("remote", "10.0.0.3");
    // Both frames, 2 s and 1 s old, lie within the one-minute window, so only the host key can
    // keep them apart. The CPU values 11 and 77 tell which one came back.
    const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
    store->flightRecorder().record(test::sampleFlightFrame(nowMs - 2000, "local", 11));
    store->flightRecorder().record(test::sampleFlightFrame(nowMs - 1000, remote.id.text(), 77));
    EXPECT_EQ(store->activeHostStorageKey(), "local");
    auto frames = store->flightFrames(FlightTimeWindow::oneMinute, 160);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0].cpuTotal, 11);

    store->connectToRemoteHost(remote);
    EXPECT_EQ(store->activeHostStorageKey(), remote.id.text());
    frames = store->flightFrames(FlightTimeWindow::oneMinute, 160);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0].cpuTotal, 77);
}

TEST_F(PortsAndHosts, ThisMachinesThermalStateNeedsAReadingAndIsReadOffTheMainThreadOnAnotherHost)
{
    // Atomic because the sampling callback writes them from another thread while the test reads
    // them.
    std::atomic<int> reads = 0;
    std::atomic<bool> readOnMainThread = false;
    TelemetryStoreEnvironment environment = fixture.base.environment();
    environment.backends = fixture.factory;
    environment.sampleLocalThermal = [&] {
        readOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++reads;
        ThermalSnapshot hot;
        hot.cpuMaxCelsius = 101;
        hot.thermalState = ThermalState::critical;
        return hot;
    };
    store = std::make_unique<TelemetryStore>(test::testHardware(), std::move(environment));
    // Starts a session and then pauses it, so that the ticks published by hand below decide the
    // state while this machine is shown.
    store->restartSamplingSession(std::nullopt);
    store->setIsPaused(true);
    QSignalSpy changes(store.get(), &TelemetryStore::localThermalStateChanged);
    const auto publish = [&](const ThermalSnapshot& thermal) {
        TelemetryTickBundle bundle;
        bundle.thermal = thermal;
        // Passes the current generation, so the tick counts as part of the running session.
        store->applyBackendTick(store->sessionGeneration(), bundle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    };

    // Only a battery and fans: the collector's "nominal" is no reading of this machine's state.
    ThermalSnapshot thermal;
    thermal.batteryCelsius = 31;
    publish(thermal);
    EXPECT_FALSE(store->localThermalState().has_value());
    EXPECT_EQ(changes.count(), 0);
    // With a GPU temperature the snapshot counts as a reading, so its state is taken over and
    // announced once.
    thermal.gpuAverageCelsius = 88;
    thermal.thermalState = ThermalState::serious;
    publish(thermal);
    EXPECT_EQ(store->localThermalState(), ThermalState::serious);
    EXPECT_EQ(changes.count(), 1);
    // The same state again must not emit the signal a second time.
    publish(thermal);
    EXPECT_EQ(changes.count(), 1);

    // A remote host's samples carry its own temperatures; this machine's keep being read.
    store->connectToRemoteHost(host("remote", "10.0.0.3"));
    EXPECT_EQ(store->localThermalState(), ThermalState::serious);
    // The callback's 101 degrees and critical state replace the earlier serious one, although a
    // remote host is now shown.
    ASSERT_TRUE(waitUntil([&] { return store->localThermalState() == ThermalState::critical; }, std::chrono::seconds(5)));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(readOnMainThread);

    // Back on this machine its own sampling takes over again.
    store->switchToLocal();
    const int readsBefore = reads;
    // Long enough for further reads to show up if they went on. One is allowed for, since it may
    // have been under way at the switch.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    QCoreApplication::processEvents();
    EXPECT_LE(reads, readsBefore + 1);
}

TEST_F(PortsAndHosts, OnlyAHostWhoseProfileSaysMacOSIsAnAppleHost)
{
    // This machine is Linux whatever its profile holds.
    SystemProfile profile = store->systemProfile();
    profile.osVersion = "macOS 14.5";
    store->setSystemProfile(profile);
    EXPECT_FALSE(store->isAppleHost());

    store->connectToRemoteHost(host("remote", "10.0.0.3"));
    // The match ignores case and whatever follows the name, such as the build in brackets; an
    // empty version is not taken for macOS.
    for (const auto& [osVersion, isApple] : { std::pair { "macOS 14.5 (23F79)", true }, { "MacOS 13", true },
             { "Debian GNU/Linux 12 (bookworm)", false }, { "", false } }) {
        profile.osVersion = osVersion;
        // Supplies a connection result directly under the current generation, so no real
        // connection has to finish for each profile.
        store->publishConnection(store->sessionGeneration(), store->hardware(), profile, "remote");
        EXPECT_EQ(store->isAppleHost(), isApple) << osVersion;
    }
    store->switchToLocal();
    EXPECT_FALSE(store->isAppleHost());
}


// A file manager on the test's own session bus: answers and records what it is asked to show.
class RecordingFileManager final : public QDBusVirtualObject {
public:
    QStringList shown;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Returning false leaves the message unhandled, so Qt answers the caller with an error.
        if (message.member() != QLatin1String("ShowItems")) {
            return false;
        }
        // Without arguments, value(0) is an invalid variant and adds an empty list.
        shown += message.arguments().value(0).toStringList();
        // The reply tells the caller that the request was handled; without it the call would run
        // into its timeout.
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

TEST_F(PortsAndHosts, RevealingAFileOpensItsFolderOnlyWhenNoFileManagerAnswers)
{
    test::TemporaryFolder busFolder;
    const std::string address = "unix:path=" + (busFolder.path() / "bus").string();
    ChildProcess daemon = ChildProcess::spawn(
        { "/usr/bin/dbus-daemon", "--session", "--address=" + address, "--nofork", "--nopidfile" });
    // The socket file appears once the daemon has set up its address; connecting earlier would
    // fail.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(busFolder.path() / "bus"); }));
    // Must be set before the first sessionBus() call in this process, because Qt connects once and
    // then keeps that shared connection.
    const test::ScopedEnvironmentVariable sessionBus("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected());

    ProcessEntry entry;
    entry.executablePath = "/usr/bin/env";
    store->revealInFinder(entry);
    // No file manager owns the service name yet, so the containing folder is opened instead.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector { QUrl::fromLocalFile("/usr/bin") });

    RecordingFileManager manager;
    // The object is registered before the name, so a caller that finds the service also finds the
    // object behind it.
    ASSERT_TRUE(session.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
    ASSERT_TRUE(session.registerService("org.freedesktop.FileManager1"));
    opened.clear();
    store->revealInFinder(entry);
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList { "file:///usr/bin/env" });
    // Keeps handling events for 300 ms, so that a late fallback to opening the folder would be
    // noticed.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(opened.empty());

    // Without a path there is nothing to reveal: the file manager's list stays at one entry and no
    // folder is opened.
    entry.executablePath.clear();
    store->revealInFinder(entry);
    waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(manager.shown.size(), 1);
    EXPECT_TRUE(opened.empty());
    // The shared connection outlives this test while the manager is a local object, so both
    // registrations are withdrawn before it is destroyed.
    session.unregisterService("org.freedesktop.FileManager1");
    session.unregisterObject("/org/freedesktop/FileManager1");
}

}
}
