// The administrator variants of the process actions against the real pkexec, with a system D-Bus and
// polkitd started by the "polkit" fixture (tests/integration/peers/polkit-start.sh).
#include "core/Collectors/ProcessCollector.hpp"

#include "tests/support/ChildProcess.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace orvantis;
using namespace orvantis::test;

namespace
{

constexpr const char* grantedUser = "orvpkx"; // the fixture's rule lets only this user run kill and renice

ChildProcess sleeper(int extraThreads = 0)
{
    auto child = ChildProcess::fork([extraThreads] {
        ::setsid();
        std::vector<std::thread> threads;
        for (int index = 0; index < extraThreads; ++index) {
            threads.emplace_back([] {
                for (;;) {
                    ::pause();
                }
            });
        }
        for (;;) {
            ::pause();
        }
        return 0;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline
        && std::distance(
               std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid()) + "/task"),
               std::filesystem::directory_iterator {})
            < extraThreads + 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return child;
}

std::vector<int> threadNiceValues(pid_t pid)
{
    std::vector<int> values;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        for (int number = 3; number <= 19; ++number) {
            fields >> field;
        }
        values.push_back(std::stoi(field));
    }
    return values;
}

std::string describe(const ProcessCollector::ActionResult& result)
{
    if (result) {
        return "ok";
    }
    const auto& error = result.error();
    return error.kind == ProcessActionError::Kind::systemError
        ? "systemError " + std::to_string(error.code) + ": " + error.message
        : error.localizedMessage(ResolvedLanguage::en);
}

// Runs `body` in a child process, after `prepare` (which returns false when it failed), and returns what
// `body` produced.
std::string inChild(const std::function<bool()>& prepare, const std::function<std::string()>& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "pipe failed";
    }
    auto child = ChildProcess::fork([&] {
        ::close(pipeEnds[0]);
        const std::string text = prepare() ? body() : "could not prepare the child: " + std::to_string(errno);
        return ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
    });
    ::close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipeEnds[0]);
    child.wait(std::chrono::seconds(30));
    return output;
}

std::function<bool()> becomeUser(uid_t uid, gid_t gid)
{
    return [uid, gid] {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0
            && ::setresuid(uid, uid, uid) == 0;
    };
}

}

TEST(ProcessEscalation, RootIsGrantedWithoutAPrompt)
{
    auto child = sleeper(2);
    ASSERT_TRUE(ProcessCollector::setPriorityWithAdminPrivileges(child.pid(), ProcessPriorityTier::eco));
    EXPECT_EQ(threadNiceValues(child.pid()), std::vector<int>(3, 19));
    ASSERT_TRUE(ProcessCollector::terminateWithAdminPrivileges(child.pid(), true));
    EXPECT_TRUE(waitForState(child.pid(), "Z"));

    const pid_t gone = child.pid();
    child = ChildProcess();
    EXPECT_TRUE(ProcessCollector::terminateWithAdminPrivileges(gone, false)) << "kill: No such process";
    EXPECT_EQ(ProcessCollector::setPriorityWithAdminPrivileges(gone, ProcessPriorityTier::low).error(),
        ProcessActionError::processNotFound(gone));
}

TEST(ProcessEscalation, AUserWithoutAnAgentIsRefusedWithStatus127)
{
    auto target = sleeper();
    const pid_t pid = target.pid();
    const auto output = inChild(becomeUser(65534, 65534), [pid] {
        // One statement per action: the operands of + may be evaluated in any order.
        std::string text = describe(ProcessCollector::terminate(pid, false)) + "\n";
        text += describe(ProcessCollector::terminateWithAdminPrivileges(pid, false)) + "\n";
        text += describe(ProcessCollector::setPriorityWithAdminPrivileges(pid, ProcessPriorityTier::high));
        return text;
    });
    EXPECT_EQ(output,
        ProcessActionError::permissionDenied(pid).localizedMessage(ResolvedLanguage::en)
            + "\nsystemError 127: Error executing command as another user: No authentication agent found."
              "\nsystemError 127: Error executing command as another user: No authentication agent found.");
    EXPECT_EQ(processState(pid), 'S');
    EXPECT_EQ(threadNiceValues(pid), std::vector<int> { 0 });
}

TEST(ProcessEscalation, AGrantedUserActsOnAnotherUsersProcess)
{
    const passwd* user = ::getpwnam(grantedUser);
    ASSERT_NE(user, nullptr) << "the polkit fixture makes this user";
    auto target = sleeper(1);
    const pid_t pid = target.pid();
    const auto output = inChild(becomeUser(user->pw_uid, user->pw_gid), [pid] {
        // One statement per action: the operands of + may be evaluated in any order.
        std::string text = describe(ProcessCollector::setPriority(pid, ProcessPriorityTier::high)) + "\n";
        text += describe(ProcessCollector::setPriorityWithAdminPrivileges(pid, ProcessPriorityTier::high))
            + "\n";
        text += threadNiceValues(pid) == std::vector<int> { -5, -5 } ? "both threads at -5\n"
                                                                     : "not reniced\n";
        text += describe(ProcessCollector::terminate(pid, false)) + "\n";
        text += describe(ProcessCollector::terminateWithAdminPrivileges(pid, false));
        return text;
    });
    EXPECT_EQ(output,
        ProcessActionError::requiresAdminForPriority(pid, ProcessPriorityTier::high)
                .localizedMessage(ResolvedLanguage::en)
            + "\nok\nboth threads at -5\n"
            + ProcessActionError::permissionDenied(pid).localizedMessage(ResolvedLanguage::en) + "\nok");
    EXPECT_TRUE(waitForState(pid, "Z"));
}

TEST(ProcessEscalation, NoSystemBusIsASystemErrorWithPkexecsText)
{
    auto target = sleeper();
    const pid_t pid = target.pid();
    // A private mount namespace hides the system bus from this child only.
    const auto hideBus = [] {
        return ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", "/run/dbus", "tmpfs", 0, nullptr) == 0;
    };
    const auto output = inChild(
        hideBus, [pid] { return describe(ProcessCollector::terminateWithAdminPrivileges(pid, false)); });
    EXPECT_EQ(output,
        "systemError 127: Error getting authority: Error initializing authority: Could not connect: No such "
        "file "
        "or directory");
    EXPECT_EQ(processState(pid), 'S');
}
