/*
 * Drives the process and container actions of the SSH backend and checks their effect from outside
 * the backend. The remote host is this same machine, so a test can start a target locally, act on
 * it over ssh, and then read its state from /proc, its end from waitpid and its priority from
 * getpriority. RemoteSideProcess supplies a sleeping target and has to see it exec before a test
 * may use it. Tests for refused or failing actions compare the returned ProcessActionError
 * instead, and some swap in a different ssh wrapper by name to provoke the failure.
 */
#include "SSHTestPeer.hpp"

#include "core/Platform/linux/SysfsText.hpp"
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"
#include "tests/support/ThreadChurn.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::SSHPeer;
using Kind = ProcessActionError::Kind;

// A process on the "remote" side: started by the test, as the ssh user or as root, reaped by the test.
class RemoteSideProcess
{
public:
    // Returns once the child runs sleep, or after the waits below give up. With asTestUser false
    // the child keeps the identity of the test program. The environment given here replaces the
    // inherited one completely, so a test knows which variables the target has.
    RemoteSideProcess(bool asTestUser, std::vector<std::string> environment = {}, std::string folder = "/")
    {
        const passwd* user = ::getpwnam("orvssh");
        EXPECT_NE(user, nullptr);
        // EXPECT_NE records a failure but lets the constructor go on, so both ids need a value
        // even when the account lookup gives null.
        const uid_t uid = user ? user->pw_uid : 0;
        const gid_t gid = user ? user->pw_gid : 0;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            // The group has to change first: once setuid has given up root, setgid would be
            // refused and the child would leave with 126.
            if (asTestUser && (::setgid(gid) != 0 || ::setuid(uid) != 0)) {
                ::_exit(126);
            }
            // The pointers refer to the strings of the child's own copy of environment, which stay
            // alive until execve. The null entry added after the loop marks the end of the array.
            std::vector<char*> env;
            for (auto& entry : environment) {
                env.push_back(entry.data());
            }
            env.push_back(nullptr);
            char* argv[] = { const_cast<char*>("sleep"), const_cast<char*>("300"), nullptr };
            ::execve("/bin/sleep", argv, env.data());
            ::_exit(127);
        }
        // Until the child has exec'd, /proc shows the test program.
        for (int i = 0; i < 200 && state().empty(); ++i) {
            std::this_thread::sleep_for(5ms);
        }
        // The name in /proc changes to sleep at the exec, so this is the moment the target has its
        // final command line and environment. The wait ends after 200 rounds of 5 ms, about one
        // second, without raising an error.
        for (int i = 0; i < 200 && comm() != "sleep"; ++i) {
            std::this_thread::sleep_for(5ms);
        }
    }
    ~RemoteSideProcess()
    {
        // After waitpid has collected the child, its pid may be given to another process, and a
        // kill here would hit that one.
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            ::kill(pid_, SIGCONT);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    std::string comm() const { return field(1); }
    std::string state() const { return field(2); }
    // -1 is a valid nice value as well as the error return of getpriority, and clearing errno
    // beforehand is what lets the two be told apart.
    int nice() const
    {
        errno = 0;
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_));
    }
    // The signal that ended it, waiting at most `limit`; 0 when it is still running.
    int endedBySignal(std::chrono::milliseconds limit = 3000ms)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            // With WNOHANG the call gives 0 while the child still runs, so the loop keeps control
            // of the time limit. A match also reaps the child, which the destructor must know
            // about.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                // A normal exit gives -1, which differs both from a signal number and from the 0
                // that stands for still running.
                return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    // Polls for up to 300 rounds of 10 ms, about three seconds, because a signal's effect may show
    // in /proc a little after the action returns. The last state read is returned even when it is
    // not the wanted one, so a failed comparison prints it.
    std::string waitForState(const std::string& wanted) const
    {
        for (int i = 0; i < 300 && state() != wanted; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        return state();
    }

private:
    // The name stands in parentheses and may itself hold spaces or parentheses, so the search
    // takes the first '(' and the last ") ". For "42 (sleep) S 1" these are at 3 and 9: index 1
    // gives the five characters from 4, "sleep", and another index gives the one at 11, "S". A
    // vanished process reads as empty text and gives an empty string.
    std::string field(int index) const
    {
        const std::string stat = linux_text::readFile("/proc/" + std::to_string(pid_) + "/stat").value_or("");
        const auto open = stat.find('(');
        const auto close = stat.rfind(") ");
        if (open == std::string::npos || close == std::string::npos) {
            return {};
        }
        if (index == 1) {
            return stat.substr(open + 1, close - open - 1);
        }
        return stat.substr(close + 2, 1);
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
};

using SSHRemoteActionsTest = test::SSHPeerTest;

TEST_F(SSHRemoteActionsTest, FreezeResumeAndTerminateAProcessOfTheUser)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    RemoteSideProcess process(true);
    // The target must be asleep first, or the later change to T and back to S would prove little.
    ASSERT_EQ(process.waitForState("S"), "S");
    ASSERT_TRUE(backend.suspendProcess(process.pid(), "sleep").has_value());
    EXPECT_EQ(process.waitForState("T"), "T");
    ASSERT_TRUE(backend.resumeProcess(process.pid()).has_value());
    EXPECT_EQ(process.waitForState("S"), "S");
    ASSERT_TRUE(backend.terminateProcess(process.pid(), false, false).has_value());
    // This also reaps the child. A zombie still holds its pid and accepts signals, so without it
    // the next call would not get the answer for a missing process.
    EXPECT_EQ(process.endedBySignal(), SIGTERM);
    // Gone now: the remote kill answers "No such process".
    EXPECT_EQ(backend.terminateProcess(process.pid(), false, false).error(),
        ProcessActionError::processNotFound(process.pid()));
}

TEST_F(SSHRemoteActionsTest, RootProcessNeedsSudoToTerminate)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    RemoteSideProcess process(false);
    EXPECT_EQ(backend.terminateProcess(process.pid(), true, false).error(),
        ProcessActionError::permissionDenied(process.pid()));
    // The refused attempt asked for a forced kill, so the target still sleeping shows that nothing
    // reached it. The same request with the last argument true then ends it by SIGKILL.
    EXPECT_EQ(process.waitForState("S"), "S");
    ASSERT_TRUE(backend.terminateProcess(process.pid(), true, true).has_value());
    EXPECT_EQ(process.endedBySignal(), SIGKILL);
}

TEST_F(SSHRemoteActionsTest, PriorityLowersFreelyAndRaisesOnlyWithSudo)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    RemoteSideProcess process(true);
    // Low maps to nice 10 and high to -5. Linux lets a user raise the nice value of an own
    // process, but going back down normally needs privilege, hence the sudo flag in the last call.
    ASSERT_TRUE(backend.setProcessPriority(process.pid(), ProcessPriorityTier::low).has_value());
    EXPECT_EQ(process.nice(), 10);
    EXPECT_EQ(backend.setProcessPriority(process.pid(), ProcessPriorityTier::high, false).error(),
        ProcessActionError::requiresAdminForPriority(process.pid(), ProcessPriorityTier::high));
    // The refusal must leave the earlier value in place.
    EXPECT_EQ(process.nice(), 10);
    ASSERT_TRUE(backend.setProcessPriority(process.pid(), ProcessPriorityTier::high, true).has_value());
    EXPECT_EQ(process.nice(), -5);
}

TEST_F(SSHRemoteActionsTest, EveryThreadOfABusyProcessIsReniced)
{
    // Threads start and end every few milliseconds, also from a thread other than the main one.
    const passwd* user = ::getpwnam("orvssh");
    ASSERT_NE(user, nullptr);
    auto process = test::ChildProcess::fork([user]() -> int {
        if (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) {
            return 126;
        }
        test::churnThreads();
    });
    const pid_t pid = process.pid();
    // Waits up to about one second for at least three threads, so that a renice of the main thread
    // alone could not pass.
    for (int i = 0; i < 200 && test::threadNiceValues(pid).size() < 3; ++i) {
        std::this_thread::sleep_for(5ms);
    }
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    ASSERT_TRUE(backend.setProcessPriority(pid, ProcessPriorityTier::low).has_value());
    // The set merges equal values, so a single "10" means that the listed threads agree. One
    // thread left behind at another value would add a second element.
    EXPECT_EQ(test::psThreadNiceValues(pid), std::set<std::string> { "10" });
    EXPECT_EQ(backend.setProcessPriority(pid, ProcessPriorityTier::high, false).error(),
        ProcessActionError::requiresAdminForPriority(pid, ProcessPriorityTier::high));
    ASSERT_TRUE(backend.setProcessPriority(pid, ProcessPriorityTier::high, true).has_value());
    EXPECT_EQ(test::psThreadNiceValues(pid), std::set<std::string> { "-5" });
}

TEST_F(SSHRemoteActionsTest, RefusedTargetsRunNothing)
{
    // A marker left by an earlier run would make the last check fail.
    std::filesystem::remove(peer.dir / "spawned");
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options("ssh-must-not-run"));
    // These are not ordinary targets: kill takes -1 as everything the caller may signal and 0 as
    // the caller's own process group, while 1 is init.
    for (const std::int32_t pid : { -1, 0, 1 }) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(
            backend.terminateProcess(pid, true, true).error(), ProcessActionError::permissionDenied(pid));
        EXPECT_EQ(backend.resumeProcess(pid).error(), ProcessActionError::permissionDenied(pid));
        EXPECT_EQ(backend.setProcessPriority(pid, ProcessPriorityTier::eco, true).error(),
            ProcessActionError::permissionDenied(pid));
    }
    // Pid 3 is refused despite its plain name, whereas 4242 is refused for its name. " SSHD "
    // shows that case and outer spaces do not matter for the match, and that the error keeps the
    // name as it was passed.
    EXPECT_EQ(backend.suspendProcess(3, "worker").error(), ProcessActionError::protectedProcess(3, "worker"));
    EXPECT_EQ(
        backend.suspendProcess(4242, " SSHD ").error(), ProcessActionError::protectedProcess(4242, " SSHD "));
    EXPECT_EQ(backend.suspendProcess(4242, "csrss.exe").error(),
        ProcessActionError::protectedProcess(4242, "csrss.exe"));
    EXPECT_EQ(
        backend.controlContainer("abc/../x", "/run/docker.sock", "stop").error().kind, Kind::systemError);
    EXPECT_FALSE(std::filesystem::exists(peer.dir / "spawned"));
}

TEST_F(SSHRemoteActionsTest, DeveloperContextIsReadFromRemoteProc)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    // An environment larger than a pipe holds: the capture must keep reading while ssh runs.
    const std::string big(100000, 'x');
    RemoteSideProcess process(true, { "PROJECT_NAME=orvantis", "BIG=" + big }, (peer.dir / "drop").string());
    const auto context = backend.fetchDeveloperContext(process.pid(), "sleep", std::nullopt);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->pid, process.pid());
    EXPECT_EQ(context->workingDirectory, (peer.dir / "drop").string());
    EXPECT_EQ(context->arguments, (std::vector<std::string> { "sleep", "300" }));
    // The flags are gathered over the whole list, so the order of the variables and extra entries
    // have no influence.
    bool sawProject = false;
    bool sawBig = false;
    for (const auto& variable : context->environment) {
        sawProject |= variable.key == "PROJECT_NAME" && variable.value == "orvantis";
        sawBig |= variable.key == "BIG" && variable.value == big;
    }
    EXPECT_TRUE(sawProject);
    EXPECT_TRUE(sawBig);

    // Another user's process: nothing readable, still a context.
    RemoteSideProcess foreign(false);
    const auto empty = backend.fetchDeveloperContext(foreign.pid(), "sleep", std::nullopt);
    ASSERT_TRUE(empty.has_value());
    // Linux hides the working directory and environment of a root process from an ordinary user.
    // The command line stays readable, so it is not expected to be empty here.
    EXPECT_TRUE(empty->workingDirectory.empty());
    EXPECT_TRUE(empty->environment.empty());
}

TEST_F(SSHRemoteActionsTest, UnreachableHostIsASystemErrorWithSshsMessage)
{
    auto config = peer.keyHost();
    // The .invalid domain is reserved and does not resolve, so ssh fails before any login.
    config.host = "no-such-host.invalid";
    SSHRemoteTelemetryBackend backend(config, std::nullopt, peer.options());
    const auto result = backend.terminateProcess(4242, false, false);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::systemError);
    // ssh uses 255 for its own failures, which sets them apart from the usual exit statuses of a
    // remote command.
    EXPECT_EQ(result.error().code, 255);
    EXPECT_EQ(result.error().message,
        "ssh: Could not resolve hostname no-such-host.invalid: Name or service not known");
    EXPECT_FALSE(backend.fetchDeveloperContext(4242, "x", std::nullopt).has_value());
    EXPECT_TRUE(backend.fetchContainers().empty());
}

TEST_F(SSHRemoteActionsTest, WrongPasswordReadsAsPermissionDenied)
{
    SSHRemoteTelemetryBackend backend(peer.passwordHost(), "not-the-password", peer.options());
    // A failed login gives the same error as a refused signal, so the caller can't tell the two
    // apart by it.
    EXPECT_EQ(backend.resumeProcess(4242).error(), ProcessActionError::permissionDenied(4242));
    SSHRemoteTelemetryBackend right(peer.passwordHost(), peer.password(), peer.options());
    RemoteSideProcess process(true);
    // Continuing a process that is not stopped leaves it running, so success here shows just that
    // the login and the remote command worked.
    EXPECT_TRUE(right.resumeProcess(process.pid()).has_value());
}

TEST_F(SSHRemoteActionsTest, AHungRunEndsAtItsDeadline)
{
    auto options = peer.options("ssh-silent-init");
    options.oneShotDeadline = std::chrono::seconds(2);
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, options);
    const auto started = std::chrono::steady_clock::now();
    const auto result = backend.terminateProcess(4242, false, false);
    // The bound leaves three seconds beyond the deadline of two for ending the run. The code is -1
    // because no exit status of ssh stands behind this error.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ProcessActionError::systemError(-1, "SSH command timed out after 2 s."));
}

TEST_F(SSHRemoteActionsTest, ContainerProbeFindsNoSocketOnAPlainHost)
{
    SSHRemoteTelemetryBackend backend(peer.keyHost(), std::nullopt, peer.options());
    if (std::filesystem::exists("/var/run/docker.sock")) {
        GTEST_SKIP() << "this machine has a Docker socket";
    }
    EXPECT_FALSE(backend.fetchContainerListing().has_value());
    EXPECT_TRUE(backend.fetchContainers().empty());
    // curl's own failure on a missing socket becomes a system error with its exit status.
    const auto result = backend.controlContainer("abc", peer.dir.string() + "/no'sock", "stop");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::systemError);
    EXPECT_EQ(result.error().code, 7);
}

}
}
