#include "StoreSSHSupport.hpp"

#include "tests/support/ProgramOutput.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>

// A store connected over ssh loses its server for good. The test kills its server, so it runs its own
// sshd instance (own folder and throw-away user, see peers/sshd-start.sh) rather than the shared one.
namespace orvantis {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

bool acceptsConnections(std::int64_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

class OwnSSHServer {
public:
    OwnSSHServer()
    {
        const char* folder = std::getenv("ORVANTIS_OWN_SSHD_DIR");
        if (folder == nullptr) {
            ADD_FAILURE() << "ORVANTIS_OWN_SSHD_DIR is not set; run through ctest";
            return;
        }
        scripts_ = ORVANTIS_SSHD_SCRIPTS;
        link_ = folder;
        if (!test::programOutput(
                { "bash", (scripts_ / "sshd-start.sh").string(), link_.string(), user }, {}, 60)) {
            ADD_FAILURE() << "sshd-start.sh failed for " << link_;
            return;
        }
        peer.dir = test::SSHPeer::resolvedFolder(link_);
        const auto port = peer.read("port");
        std::from_chars(port.data(), port.data() + port.size(), peer.port);
        const auto pid = peer.read("sshd.bgpid");
        std::from_chars(pid.data(), pid.data() + pid.size(), listener_);
    }
    ~OwnSSHServer()
    {
        if (!scripts_.empty()) {
            test::programOutput(
                { "bash", (scripts_ / "sshd-stop.sh").string(), link_.string(), user }, {}, 60);
        }
    }
    OwnSSHServer(const OwnSSHServer&) = delete;
    OwnSSHServer& operator=(const OwnSSHServer&) = delete;

    bool started() const { return peer.port > 0 && listener_ > 1; }

    // Ends the listener and every server process of the open sessions. The listener alone is not
    // enough: the sessions' own processes would keep serving the connections already open.
    // Returns how many session processes were killed.
    std::size_t killEverything()
    {
        const auto sessions = test::descendantsOf(listener_);
        ::kill(listener_, SIGKILL);
        for (const pid_t pid : sessions) {
            if (pid > 1) {
                ::kill(pid, SIGKILL);
            }
        }
        return sessions.size();
    }

    static constexpr const char* user = ORVANTIS_OWN_SSHD_USER;
    test::SSHPeer peer;

private:
    std::filesystem::path scripts_;
    std::filesystem::path link_;
    pid_t listener_ = 0;
};

TEST(StoreSSHReconnect, AServerThatStaysDownGivesFiveReconnectionsThenFailed)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OwnSSHServer server;
    ASSERT_TRUE(server.started());
    test::SSHStoreFixture fixture(server.peer);
    auto store = fixture.makeStore();
    store->setSamplingInterval(0.5);

    auto host = server.peer.keyHost();
    host.displayName = "lost peer";
    store->addOrUpdateRemoteHost(host);
    store->connectToRemoteHost(store->savedRemoteHosts().front());
    ASSERT_TRUE(waitUntil([&] { return test::isConnected(*store) && store->history().size() >= 2; }, 40s))
        << testing::PrintToString(store->connectionState()) << ", " << store->history().size() << " ticks";

    test::ConnectionStateLog log(*store);
    const std::size_t waitsBefore = fixture.base.clock->waits().size();
    ASSERT_GT(server.killEverything(), 0u) << "the connected session had no server processes";
    ASSERT_TRUE(waitUntil([&] { return !acceptsConnections(server.peer.port); }, 10s));

    ASSERT_TRUE(waitUntil([&] { return test::hasFailed(*store); }, 90s));
    std::vector<RemoteConnectionState> expected;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        expected.push_back({ connection_state::Reconnecting { "lost peer", attempt } });
    }
    const auto failed = std::get<connection_state::Failed>(store->connectionState().value);
    expected.push_back({ failed });
    // A sample already under way when the server went down may still land and renew the latency.
    auto states = log.states;
    const auto firstLoss = std::ranges::find_if(states, [](const RemoteConnectionState& state) {
        return !std::holds_alternative<connection_state::Connected>(state.value);
    });
    states.erase(states.begin(), firstLoss);
    EXPECT_EQ(states, expected);
    EXPECT_EQ(failed.host, "lost peer");
    EXPECT_NE(failed.message.find("Connection refused"), std::string::npos) << failed.message;

    // After the last good sample only the back-off waits: 1, 2, 5, 5, 5 s.
    auto waits = fixture.base.clock->waits();
    waits.erase(waits.begin(), waits.begin() + static_cast<std::ptrdiff_t>(waitsBefore));
    std::erase(waits, SessionClock::Duration(500ms));
    EXPECT_EQ(waits, (std::vector<SessionClock::Duration> { 1s, 2s, 5s, 5s, 5s }));

    // A session that gave up samples nothing more and stays failed.
    const auto historyLength = store->history().size();
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(store->history().size(), historyLength);
    EXPECT_TRUE(test::hasFailed(*store));
    EXPECT_TRUE(test::childrenNamed("ssh").empty());
}

}
}
