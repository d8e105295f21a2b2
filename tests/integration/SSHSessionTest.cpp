/*
 * Opens long-lived SSH sessions through the backend and checks login, sampling, time limits and
 * the ways a session can end. A test builds a backend from a host configuration and options naming
 * an ssh wrapper, calls connect(), and may then ask for samples until disconnect() or a failure.
 * The fixture turns thrown SSHBackendErrors into values, so tests can compare kind, text and
 * whether a retry makes sense. Fake servers and special wrappers stand in for hosts that are
 * silent, talk nonsense or change their key. Since the remote side is this machine, host name,
 * core count and processes can be checked locally.
 */
#include "SSHTestPeer.hpp"

#include "core/Platform/linux/SysfsText.hpp"
#include "core/Remote/SSHBackendError.hpp"
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"

#include "tests/support/ProcessListing.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::SSHPeer;

class SSHSessionTest : public test::SSHPeerTest
{
protected:
    // What connect() raised, as an SSHBackendError; fails the test for anything else.
    SSHBackendError connectError(SSHRemoteTelemetryBackend& backend)
    {
        try {
            backend.connect({});
        } catch (const SSHBackendError& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "not an SSHBackendError: " << other.what();
            // The test has already been marked as failed; this value just lets the helper return
            // so that the caller can finish.
            return SSHBackendError::streamClosed("wrong exception");
        }
        ADD_FAILURE() << "connect() succeeded";
        return SSHBackendError::streamClosed("no error");
    }

    // Like connectError(), but other exception types pass through to the caller. When run under
    // std::async, they come out of the future's get().
    SSHBackendError sampleError(SSHRemoteTelemetryBackend& backend, std::stop_token stop = {})
    {
        try {
            backend.nextSample(false, false, false, stop);
        } catch (const SSHBackendError& error) {
            return error;
        }
        ADD_FAILURE() << "nextSample() succeeded";
        return SSHBackendError::streamClosed("no error");
    }
};

std::vector<std::string> askpassFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code overload a missing folder gives an empty walk instead of an exception,
    // so the result is simply an empty list.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with("orvantis-askpass-")) {
            names.push_back(entry.path().string());
        }
    }
    return names;
}

// Pids of every process on the machine whose command line holds `needle`: every user can read those.
std::vector<pid_t> processesWithCommandLine(std::string_view needle)
{
    std::vector<pid_t> found;
    for (const auto& process : test::allProcesses()) {
        std::string text
            = linux_text::readFile("/proc/" + std::to_string(process.pid) + "/cmdline").value_or("");
        // Arguments are separated by NUL bytes in /proc, and turning them into spaces lets a
        // needle span several arguments. A process that ended since the listing reads as empty
        // text.
        std::replace(text.begin(), text.end(), '\0', ' ');
        if (text.find(needle) != std::string::npos) {
            found.push_back(process.pid);
        }
    }
    return found;
}

// The parameter is the name of the ssh wrapper handed to peer.options(), so the same session test
// runs against different remote shells.
class SSHSessionShellTest : public SSHSessionTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SSHSessionShellTest, KeyLoginReachesInitAndGivesTicks)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options(GetParam()));
    const auto [hardware, profile] = backend.connect({});
    EXPECT_GE(hardware.logicalCores, 1);
    // Local and remote side are one machine, so the count from the agent must equal the local one.
    EXPECT_EQ(hardware.logicalCores, static_cast<std::int64_t>(std::thread::hardware_concurrency()));
    // The zeroed buffer and the length of one less keep the name terminated even if it is cut off.
    char hostName[256] = {};
    ::gethostname(hostName, sizeof hostName - 1);
    EXPECT_EQ(profile.computerName, hostName);

    // With the first flag set, the sample has to carry a process list. The second sample leaves
    // that flag off and is checked for processor data instead.
    const auto first = backend.nextSample(true, false, false, {});
    ASSERT_TRUE(first.latencyMs.has_value());
    EXPECT_GE(*first.latencyMs, 1);
    ASSERT_TRUE(first.processes.has_value());
    EXPECT_FALSE(first.processes->empty());
    const auto second = backend.nextSample(false, false, true, {});
    EXPECT_GE(second.latencyMs.value_or(0), 1);
    EXPECT_TRUE(second.cpu.has_value());
    backend.disconnect();
    // A repeated disconnect must do no harm, and a later sample must fail with a clear error
    // instead of waiting.
    backend.disconnect();
    EXPECT_EQ(sampleError(backend).errorDescription(), "SSH stdin unavailable.");
}

INSTANTIATE_TEST_SUITE_P(RemoteShells, SSHSessionShellTest,
    ::testing::Values("ssh", "ssh-dash", "ssh-busybox"), [](const auto& info) {
        // Test names may not hold a dash, so the prefix is cut: "ssh-dash" becomes "dash". Plain
        // "ssh" has three characters, and substr(4) on it would throw, hence its own case.
        const std::string wrapper = info.param;
        return wrapper == "ssh" ? std::string("sh") : wrapper.substr(4);
    });

TEST_F(SSHSessionTest, PasswordLoginUsesAShortLivedPrivateHelper)
{
    const auto password = peer.password();
    // An empty needle is found in any command line, so the process search below needs a real
    // password to mean something.
    ASSERT_FALSE(password.empty());
    const auto seen = runtime / "askpass-seen";
    // Tells the observing wrapper where to write. The variable has to be set before connect()
    // starts ssh, which inherits it.
    const test::ScopedEnvironmentVariable observe("ORV_OBSERVE_FILE", seen.string());
    SSHRemoteTelemetryBackend backend(peer.passwordHost(), password, peer.options("ssh-observe"));
    backend.connect({});
    // The helper existed while ssh logged in, mode 0700, without the password in it.
    std::ifstream seenFile(seen);
    const std::string observed { std::istreambuf_iterator<char>(seenFile), std::istreambuf_iterator<char>() };
    EXPECT_EQ(observed, "700 root\n0\n");
    // By the time connect() returns, the helper is gone although the session is still open. Its
    // folder stays.
    EXPECT_TRUE(askpassFilesIn(runtime).empty());
    EXPECT_FALSE(askpassFilesIn(runtime / "Orvantis").size() > 0);
    EXPECT_TRUE(std::filesystem::is_directory(runtime / "Orvantis"));
    // Checked before disconnect(), while ssh still runs and a password among its arguments would
    // be visible.
    EXPECT_TRUE(processesWithCommandLine(password).empty());
    EXPECT_GE(backend.nextSample(false, false, false, {}).latencyMs.value_or(0), 1);
    backend.disconnect();
}

TEST_F(SSHSessionTest, KeyLoginSetsNoHelper)
{
    const auto seen = runtime / "askpass-seen";
    const test::ScopedEnvironmentVariable observe("ORV_OBSERVE_FILE", seen.string());
    // The password is an empty string here, not nullopt, and it must count as no password. The
    // observation file staying absent shows that no helper was set.
    SSHRemoteTelemetryBackend backend(peer.keyHost(), "", peer.options("ssh-observe"));
    backend.connect({});
    EXPECT_FALSE(std::filesystem::exists(seen));
    backend.disconnect();
}

TEST_F(SSHSessionTest, TestConnectionSummarisesTheHost)
{
    const auto result
        = SSHRemoteTelemetryBackend::testConnection(peer.keyHost(), std::nullopt, peer.options());
    ASSERT_TRUE(result.has_value());
    EXPECT_GE(result->elapsedMs, 1);
    char hostName[256] = {};
    ::gethostname(hostName, sizeof hostName - 1);
    EXPECT_TRUE(result->summary.starts_with(std::string(hostName) + " \u00b7 ")) << result->summary;
    EXPECT_TRUE(result->summary.ends_with(fmt::format(" \u00b7 {}C", std::thread::hardware_concurrency())))
        << result->summary;

    auto bad = peer.keyHost();
    bad.identityFilePath = (peer.dir / "stranger_ed25519").string();
    const auto failed = SSHRemoteTelemetryBackend::testConnection(bad, std::nullopt, peer.options());
    ASSERT_FALSE(failed.has_value());
    try {
        // The failure arrives as an exception pointer, so it must be rethrown to reach its type.
        // Another type would leave the test and fail it.
        std::rethrow_exception(failed.error());
    } catch (const SSHBackendError& error) {
        EXPECT_TRUE(error.isPermanentAuthOrConfigError());
    }
}

// The parenthesis opened at the end is closed by the text each test appends, which is why the
// expected messages end in ".)".
const std::string authPrefix
    = "SSH authentication failed. Add an SSH key (-i / ssh-agent) or enter the SSH password "
      "in Host Settings. (";

TEST_F(SSHSessionTest, UnauthorisedKeyIsAPermanentAuthenticationError)
{
    auto config = peer.keyHost();
    config.identityFilePath = (peer.dir / "stranger_ed25519").string();
    SSHRemoteTelemetryBackend backend(config, std::nullopt, peer.options());
    const auto error = connectError(backend);
    EXPECT_EQ(
        error.errorDescription(), authPrefix + "orvssh@127.0.0.1: Permission denied (publickey,password).)");
    EXPECT_TRUE(error.isPermanentAuthOrConfigError());
}

TEST_F(SSHSessionTest, WrongPasswordIsAPermanentAuthenticationError)
{
    SSHRemoteTelemetryBackend backend(peer.passwordHost(), "not-the-password", peer.options());
    const auto error = connectError(backend);
    EXPECT_EQ(
        error.errorDescription(), authPrefix + "orvssh@127.0.0.1: Permission denied (publickey,password).)");
    // A failed login must remove the helper just as a successful one does.
    EXPECT_TRUE(askpassFilesIn(runtime).empty());
}

TEST_F(SSHSessionTest, ChangedHostKeyIsPermanent)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options("ssh-changed-key"));
    const auto error = connectError(backend);
    EXPECT_EQ(error.kind(), SSHBackendError::Kind::permanentError);
    EXPECT_TRUE(error.errorDescription().starts_with("SSH host key mismatch/verification failed."));
    // The text of ssh itself has to survive behind the backend's own heading.
    EXPECT_NE(error.errorDescription().find("REMOTE HOST IDENTIFICATION HAS CHANGED"), std::string::npos);
}

TEST_F(SSHSessionTest, RefusedConnectionIsRetried)
{
    // A port that was free a moment ago: nothing listens there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port makes bind pick a free one, and getsockname then reads back which it was.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    auto config = peer.keyHost();
    // The port is stored in network byte order. Without ntohs, 8080 would read as 36895 on a
    // little-endian machine.
    config.port = ntohs(address.sin_port);
    SSHRemoteTelemetryBackend backend(config, std::nullopt, peer.options());
    const auto error = connectError(backend);
    EXPECT_EQ(error.kind(), SSHBackendError::Kind::connectionFailed);
    EXPECT_EQ(error.errorDescription(),
        fmt::format("ssh: connect to host 127.0.0.1 port {}: Connection refused", config.port));
    // A refused connection may pass once the server is back, so it must not count as permanent,
    // unlike the name that can't be resolved further down.
    EXPECT_FALSE(error.isPermanentAuthOrConfigError());
}

TEST_F(SSHSessionTest, SilentServerTimesOutDuringTheBanner)
{
    // The server gets no text to send, so ssh connects but waits in vain for the banner. The
    // message expected below comes from ssh's own timeout.
    test::FakeServer silent(std::nullopt);
    auto config = peer.keyHost();
    config.port = silent.port();
    SSHRemoteTelemetryBackend backend(config, std::nullopt, peer.options());
    const auto started = std::chrono::steady_clock::now();
    const auto error = connectError(backend);
    EXPECT_EQ(error.kind(), SSHBackendError::Kind::connectionFailed);
    EXPECT_NE(error.errorDescription().find("Connection timed out during banner exchange"), std::string::npos)
        << error.errorDescription();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
}

TEST_F(SSHSessionTest, GarbageServerClosesTheStream)
{
    // An HTTP reply is not an SSH banner, so ssh gives up during the key exchange. The result is a
    // closed stream and not a permanent error, which leaves a retry open.
    test::FakeServer garbage(std::string("HTTP/1.1 400 Bad Request\r\n\r\n"));
    auto config = peer.keyHost();
    config.port = garbage.port();
    SSHRemoteTelemetryBackend backend(config, std::nullopt, peer.options());
    const auto error = connectError(backend);
    EXPECT_EQ(error.kind(), SSHBackendError::Kind::streamClosed);
    EXPECT_NE(error.errorDescription().find("kex_exchange_identification"), std::string::npos)
        << error.errorDescription();
    EXPECT_FALSE(error.isPermanentAuthOrConfigError());
}

TEST_F(SSHSessionTest, UnresolvableHostIsPermanent)
{
    auto config = peer.keyHost();
    config.host = "no-such-host.invalid";
    SSHRemoteTelemetryBackend backend(config, std::nullopt, peer.options());
    const auto error = connectError(backend);
    EXPECT_EQ(error.kind(), SSHBackendError::Kind::permanentError);
    EXPECT_TRUE(error.errorDescription().starts_with("ssh: Could not resolve hostname no-such-host.invalid"))
        << error.errorDescription();
}

TEST_F(SSHSessionTest, DangerousDestinationsSpawnNothing)
{
    std::filesystem::remove(peer.dir / "spawned");
    struct Case {
        const char* user;
        const char* host;
        std::int64_t port;
    };
    // A leading dash could be read by ssh as an option, and characters such as ; or $( could reach
    // a shell. The others cover blank hosts, spaces, control characters and a port above 65535.
    const Case cases[] = {
        { "orvssh", "-oProxyCommand=touch x", 22 },
        { "-oProxyCommand=x", "127.0.0.1", 22 },
        { "bob", "-x", 22 },
        { "", "  ", 22 },
        { "orvssh", "host name", 22 },
        { "orvssh", "127.0.0.1;id", 22 },
        { "orv$(id)", "127.0.0.1", 22 },
        { "orvssh", "127.0.0.1\nevil", 22 },
        { "orvssh", "127.0.0.1\x01", 22 },
        { "orvssh", "127.0.0.1", 70000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "@" + c.host);
        auto config = peer.keyHost();
        config.user = c.user;
        config.host = c.host;
        config.port = c.port;
        SSHRemoteTelemetryBackend backend(config, std::nullopt, peer.options("ssh-must-not-run"));
        const auto error = connectError(backend);
        EXPECT_EQ(error, SSHBackendError::invalidHost());
        // Actions and context reads start ssh on their own, without connect(), so they need the
        // same check of the destination.
        EXPECT_EQ(
            backend.terminateProcess(4242, false, false).error().kind, ProcessActionError::Kind::systemError);
        EXPECT_FALSE(backend.fetchDeveloperContext(4242, "x", std::nullopt).has_value());
    }
    // Checked after the whole table: a single spawn in any case would have left the marker.
    EXPECT_FALSE(std::filesystem::exists(peer.dir / "spawned"));
}

TEST_F(SSHSessionTest, SilentAgentTimesOutTheInitRead)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options("ssh-silent-init"));
    const auto started = std::chrono::steady_clock::now();
    const auto error = connectError(backend);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(error, SSHBackendError::timeout());
    EXPECT_EQ(error.errorDescription(), "SSH connection timed out.");
    // The lower bound shows that the error comes from the wait running out and not from an early
    // failure; the upper one allows four seconds of delay.
    EXPECT_GE(took, 12s);
    EXPECT_LT(took, 16s);
    // A timed-out connect() leaves no usable session, so sampling reports a closed stream.
    EXPECT_EQ(sampleError(backend).kind(), SSHBackendError::Kind::streamClosed);
}

TEST_F(SSHSessionTest, SilentAgentTimesOutTheTickRead)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options("ssh-silent-tick"));
    backend.connect({});
    const auto started = std::chrono::steady_clock::now();
    const auto error = sampleError(backend);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(error, SSHBackendError::timeout());
    // The limit for a sample is shorter than the one for the first read during connect(): about 10
    // seconds against 12.
    EXPECT_GE(took, 10s);
    EXPECT_LT(took, 14s);
    // The session is broken now: the next sample fails at once.
    const auto again = sampleError(backend);
    EXPECT_EQ(again.kind(), SSHBackendError::Kind::streamClosed);
}

TEST_F(SSHSessionTest, DisconnectEndsAWaitingSample)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options("ssh-silent-tick"));
    backend.connect({});
    // The future is declared after the backend and so is destroyed first. Its destructor waits for
    // the thread, which keeps the backend alive for as long as the sample uses it.
    auto waiting = std::async(std::launch::async, [&] { return sampleError(backend); });
    // Gives the other thread time to block in its read, so that disconnect() meets a waiting
    // sample and not one yet to start.
    std::this_thread::sleep_for(300ms);
    const auto started = std::chrono::steady_clock::now();
    backend.disconnect();
    EXPECT_EQ(waiting.wait_for(2s), std::future_status::ready);
    // A close asked for by this side carries no message, unlike a stream that broke.
    EXPECT_EQ(waiting.get(), SSHBackendError::streamClosed({}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(SSHSessionTest, StopTokenCancelsAWaitingSample)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options("ssh-silent-tick"));
    backend.connect({});
    std::stop_source stop;
    auto waiting = std::async(std::launch::async, [&] {
        try {
            backend.nextSample(false, false, false, stop.get_token());
        } catch (const OperationCancelled&) {
            return true;
        } catch (...) {
        }
        return false;
    });
    std::this_thread::sleep_for(300ms);
    stop.request_stop();
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    backend.disconnect();
}


TEST_F(SSHSessionTest, SshKilledMidSessionClosesTheStream)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    backend.connect({});
    const auto children = test::childrenNamed("ssh");
    // Must stop the test on a mismatch, because the next line takes the first entry and would
    // otherwise kill the wrong process or read past an empty list.
    ASSERT_EQ(children.size(), 1u);
    ::kill(children[0].pid, SIGKILL);
    std::this_thread::sleep_for(200ms);
    const auto error = sampleError(backend);
    EXPECT_EQ(error.kind(), SSHBackendError::Kind::streamClosed);
    // Which text appears depends on whether the write of the request or the read of the answer
    // notices the dead ssh first.
    EXPECT_TRUE(error.errorDescription() == "SSH stdin closed."
        || error.errorDescription() == "SSH stream closed unexpectedly.")
        << error.errorDescription();
    backend.disconnect();
}

TEST_F(SSHSessionTest, ServerSideKilledMidSessionClosesTheStream)
{
    // The runtime folder's name goes into the file name, which ties the marker to this test's
    // folder.
    const auto marker = peer.dir / "drop" / (runtime.filename().string() + ".pid");
    const test::ScopedEnvironmentVariable reportPid("ORV_SHELL_PID_FILE", marker.string());
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options("ssh-report-pid"));
    backend.connect({});
    // The session's sshd process on the "remote" side: the parent of the shell that runs the agent.
    std::ifstream pidFile(marker);
    pid_t shell = 0;
    pidFile >> shell;
    // A failed read leaves 0, and kill with 0 would hit the test's own process group, while 1 is
    // init. The parent pid is guarded for the same reason.
    ASSERT_GT(shell, 1);
    const auto shellStat = test::processStat(shell);
    const pid_t sessionSshd = shellStat ? shellStat->parent : 0;
    ASSERT_GT(sessionSshd, 1);
    // The agent's shell and its sshd session process both go; the sample must not be answered.
    // Either may already be gone by the second kill: the session process exits once its shell does.
    ASSERT_TRUE(::kill(shell, SIGKILL) == 0 || errno == ESRCH);
    ASSERT_TRUE(::kill(sessionSshd, SIGTERM) == 0 || errno == ESRCH);
    // The kills return before the processes are gone, so each gets up to 300 rounds of 10 ms to
    // leave /proc. Sampling earlier could still meet a living agent.
    for (const auto pid : { shell, sessionSshd }) {
        const auto procEntry = "/proc/" + std::to_string(pid);
        for (int i = 0; i < 300 && std::filesystem::exists(procEntry); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    const auto error = sampleError(backend);
    EXPECT_EQ(error.kind(), SSHBackendError::Kind::streamClosed);
    backend.disconnect();
}

}
}
