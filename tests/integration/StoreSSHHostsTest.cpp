/*
 * Checks how a store opens, switches and gives up ssh sessions to saved hosts, using real ssh
 * processes against the peer. Every test makes its store from an SSHStoreFixture, changes a host
 * configuration and then polls the published state, because connecting runs in the background.
 * Retry delays are read from the fixture's clock rather than measured, and ssh processes are
 * counted among the test's own children.
 */
#include "StoreSSHSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

// The store's saved hosts against the sshd peer of the "sshd" CTest fixture: first connections that
// fail, host switching and hosts imported from ~/.ssh/config.
namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

class StoreSSHHosts : public test::SSHPeerTest {
protected:
    void SetUp() override
    {
        // The base class must run first: it fills in peer, which the fixture below copies.
        test::SSHPeerTest::SetUp();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        fixture = std::make_unique<test::SSHStoreFixture>(peer);
    }
    // Held by pointer because the fixture can only be built from a peer, and that is not known
    // until SetUp.
    std::unique_ptr<test::SSHStoreFixture> fixture;
};

TEST_F(StoreSSHHosts, FirstConnectionFailures)
{
    using Duration = SessionClock::Duration;
    // One way for a first connection to fail: change breaks a working host, and the other fields
    // give the retries, the waits between them and how the final message begins.
    struct Case {
        const char* what;
        std::function<void(RemoteHostConfig&)> change;
        int reconnections; // shown before failing
        std::vector<Duration> waits;
        std::string failureStart;
    };
    // A refused key is final, so it expects no reconnection and no wait. A refused port may
    // recover, so it expects attempts 1, 2 and 3 after waits of 1, 2 and 5 seconds.
    const std::vector<Case> cases {
        { "a key the server does not know fails at once",
            [&](RemoteHostConfig& host) { host.identityFilePath = (peer.dir / "stranger_ed25519").string(); }, 0,
            {},
            "SSH authentication failed. Add an SSH key (-i / ssh-agent) or enter the SSH password in Host "
            "Settings. (" + peer.user() + "@127.0.0.1: Permission denied (publickey,password).)" },
        { "a port nobody listens on is retried three times",
            [](RemoteHostConfig& host) { host.port = test::closedPort(); }, 3, { 1s, 2s, 5s }, "ssh: connect to host" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fixture for each case, so that waits and saved hosts of the previous case cannot leak
        // into the counts below.
        test::SSHStoreFixture own(peer);
        auto store = own.makeStore();
        // Attached before connecting, otherwise the Connecting state would be missed.
        test::ConnectionStateLog log(*store);
        auto host = peer.keyHost();
        host.displayName = "peer";
        c.change(host);
        store->connectToRemoteHost(host);
        ASSERT_TRUE(waitUntil([&] { return test::hasFailed(*store); }, 60s));

        // For the closed port this builds connecting, reconnecting 1, 2, 3 and failed, five states
        // in all. For the unknown key it is just connecting and failed.
        std::vector<RemoteConnectionState> expected { { connection_state::Connecting { "peer" } } };
        for (int attempt = 1; attempt <= c.reconnections; ++attempt) {
            expected.push_back({ connection_state::Reconnecting { "peer", attempt } });
        }
        // The failed state is taken from the store, so the comparison below checks only its place
        // in the sequence. Its text is checked separately by its beginning, as the rest of ssh's
        // message varies with the port.
        const auto failed = std::get<connection_state::Failed>(store->connectionState().value);
        expected.push_back({ failed });
        EXPECT_EQ(log.states, expected);
        EXPECT_TRUE(failed.message.starts_with(c.failureStart)) << failed.message;
        EXPECT_EQ(own.base.clock->waits(), c.waits);
        // The host stays shown and saved.
        EXPECT_EQ(store->activeRemoteHostID(), host.id);
        ASSERT_EQ(store->savedRemoteHosts().size(), 1u);
    }
}

// Each switch has to end the session before it. The count of ssh children shows whether one was
// left behind, which the store's own state would not reveal.
TEST_F(StoreSSHHosts, SwitchingHostsTwentyTimesLeavesOneSSHChild)
{
    auto store = fixture->makeStore();
    auto first = peer.keyHost();
    first.displayName = "first";
    auto second = peer.keyHost();
    second.displayName = "second";
    store->addOrUpdateRemoteHost(first);
    store->addOrUpdateRemoteHost(second);

    // This machine, first, second, this machine, ...: some switches land while ssh is still logging
    // in, some while a sample runs.
    for (int turn = 1; turn <= 20; ++turn) {
        // Turn 1 goes to first, turn 2 to second and turn 3 to this machine. Turn 20 leaves
        // remainder 2, so the loop ends on second, as asserted below.
        switch (turn % 3) {
        case 0:
            store->switchToLocal();
            break;
        case 1:
            store->connectToRemoteHost(first);
            break;
        default:
            store->connectToRemoteHost(second);
            break;
        }
        // The condition is never true, so this only lets time pass, between 0 and 699 ms. Turn 5
        // gives 685 ms and turn 6 gives 822 % 700 = 122 ms, which spreads the switches over
        // different stages of a session.
        waitUntil([] { return false; }, std::chrono::milliseconds(turn * 137 % 700));
    }
    ASSERT_EQ(store->activeRemoteHostID(), second.id);
    ASSERT_TRUE(waitUntil([&] { return test::isConnected(*store) && store->history().size() >= 2; }, 40s))
        << testing::PrintToString(store->connectionState()) << ", " << store->history().size() << " ticks";
    // Polled rather than checked once, because the ssh processes of abandoned sessions may need a
    // moment to exit.
    EXPECT_TRUE(waitUntil([] { return test::childrenNamed("ssh").size() == 1; }, 20s))
        << test::childrenNamed("ssh").size() << " ssh children";
    EXPECT_TRUE(test::isConnected(*store));
    EXPECT_EQ(store->connectionState().hostLabel(), "second");

    store->switchToLocal();
    EXPECT_TRUE(waitUntil([] { return test::childrenNamed("ssh").empty(); }, 20s))
        << test::childrenNamed("ssh").size() << " ssh children left on this machine";
}

TEST_F(StoreSSHHosts, AHostImportedFromTheSSHConfigConnectsAndSamples)
{
    test::TemporaryFolder home;
    // Declared after the folder, so it is destroyed before the folder is.
    test::ScopedEnvironmentVariable homeGuard("HOME", home.path());
    // ssh reads only its own wrapper configuration: the connection works only with what was imported.
    std::filesystem::create_directories(home.path() / ".ssh");
    // The copy then gets mode 0600, since OpenSSH refuses a private key that others can read.
    std::filesystem::copy_file(peer.dir / "client_ed25519", home.path() / ".ssh" / "orv_peer_key");
    ::chmod((home.path() / ".ssh" / "orv_peer_key").c_str(), 0600);
    // The wildcard block must not become a host of its own, which is why exactly one import is
    // expected below. The key is given with ~ so that it has to be resolved against the temporary
    // home.
    home.write(".ssh/config",
        fmt::format("Host *\n"
                    "    ServerAliveInterval 30\n"
                    "\n"
                    "Host orv-peer\n"
                    "    HostName 127.0.0.1\n"
                    "    Port {}\n"
                    "    User {}\n"
                    "    IdentityFile ~/.ssh/orv_peer_key\n",
            peer.port, peer.user()));

    // The program's own environment, with the test's settings, time and ssh wrapper.
    auto environment = TelemetryStoreEnvironment::standard();
    // Only the members assigned here come from the fixture; the rest, the import included, stays
    // as in the program.
    const auto testEnvironment = fixture->environment();
    environment.settings = testEnvironment.settings;
    environment.dataFolder = testEnvironment.dataFolder;
    environment.flightPersistence = false;
    environment.backends = testEnvironment.backends;
    environment.clock = testEnvironment.clock;
    environment.makeDockTileSink = testEnvironment.makeDockTileSink;
    environment.collectSystemProfile = testEnvironment.collectSystemProfile;
    // Replaced by a no-op, so the test cannot delete a stored password.
    environment.deleteHostPassword = [](const UUID&) { };
    auto store = fixture->makeStore(std::move(environment));

    const auto imported = store->importSSHConfigHosts();
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported.front().alias, "orv-peer");
    const RemoteHostConfig host = imported.front().toRemoteHostConfig();
    EXPECT_EQ(host.displayName, "orv-peer");
    EXPECT_EQ(host.host, "127.0.0.1");
    EXPECT_EQ(host.port, peer.port);
    EXPECT_EQ(host.user, peer.user());

    store->addOrUpdateRemoteHost(host);
    // Connects with the entry as the store saved it, not with the local copy, so saving is covered
    // too.
    store->connectToRemoteHost(store->savedRemoteHosts().front());
    ASSERT_TRUE(waitUntil(
        [&] {
            // Connected alone is not enough: a positive latency and three history entries show
            // that samples really arrive.
            const auto* connected = std::get_if<connection_state::Connected>(&store->connectionState().value);
            return connected != nullptr && connected->latencyMs > 0 && store->history().size() >= 3;
        },
        40s))
        << testing::PrintToString(store->connectionState()) << ", " << store->history().size() << " ticks";
    EXPECT_EQ(store->connectionState().hostLabel(), "orv-peer");
    EXPECT_TRUE(store->currentCPU().has_value());
    EXPECT_GT(store->processCount(), 0);
    // What is stored for a host is keyed by its id, not by its name or address.
    EXPECT_EQ(store->activeHostStorageKey(), host.id.text());
}

}
}
