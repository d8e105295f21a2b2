// The administrator variants of the process actions against the real pkexec, with a system D-Bus and
// polkitd started by the "polkit" fixture (tests/integration/peers/polkit-start.sh).
#include "core/Collectors/ProcessCollector.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/ThreadChurn.hpp"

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

// Each test starts a target process, runs plain or administrator actions of ProcessCollector on
// it, then checks the target's state or nice values itself, apart from what the action reported.
// Actions that need another user or another view of the system go through outputOfChild, which
// takes a setup step and a body. What the body learns comes back only as its returned string, so
// results pass through describe and are compared as lines of text. The targets are started by the
// test process, not by that child, so they can still be inspected after it has ended.
constexpr const char* grantedUser = "orvpkx"; // the fixture's rule lets only this user run kill and renice

// Turns a result into one comparable line. A systemError keeps its code and raw text, as in
// "systemError 127: ...", while other kinds give their English message, which the expectations
// build from the same error factories.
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

}

TEST(ProcessEscalation, RootIsGrantedWithoutAPrompt)
{
    // Two extra threads beside the main one, hence the three nice values expected below: a renice
    // that reached only the main thread would fail the comparison.
    auto child = sleeper(2, true);
    ASSERT_TRUE(ProcessCollector::setPriorityWithAdminPrivileges(child.pid(), ProcessPriorityTier::eco));
    EXPECT_EQ(threadNiceValues(child.pid()), std::vector<int>(3, 19));
    ASSERT_TRUE(ProcessCollector::terminateWithAdminPrivileges(child.pid(), true));
    // The killed process stays a zombie, because its parent is this test and has not collected it
    // yet.
    EXPECT_TRUE(waitForState(child.pid(), "Z"));

    // The pid is copied first, since the assignment below drops the handle that knows it.
    const pid_t gone = child.pid();
    child = ChildProcess();
    // The two actions treat a vanished process differently: ending it counts as success, as
    // nothing is left to end, while renicing it reports processNotFound.
    EXPECT_TRUE(ProcessCollector::terminateWithAdminPrivileges(gone, false)) << "kill: No such process";
    EXPECT_EQ(ProcessCollector::setPriorityWithAdminPrivileges(gone, ProcessPriorityTier::low).error(),
        ProcessActionError::processNotFound(gone));
}

TEST(ProcessEscalation, AUserWithoutAnAgentIsRefusedWithStatus127)
{
    auto target = sleeper(0, true);
    const pid_t pid = target.pid();
    // Uid and gid 65534 are neither root nor the user named in the fixture's rule, so the plain
    // kill and both prompts must fail.
    const auto output = outputOfChild(becomeUser(65534, 65534), [pid] {
        // One statement per action: the operands of + may be evaluated in any order.
        std::string text = describe(ProcessCollector::terminate(pid, false)) + "\n";
        text += describe(ProcessCollector::terminateWithAdminPrivileges(pid, false)) + "\n";
        text += describe(ProcessCollector::setPriorityWithAdminPrivileges(pid, ProcessPriorityTier::high));
        return text;
    });
    // The first line is the application's own refusal from the plain kill. The other two carry
    // pkexec's exit status 127 and its error text unchanged.
    EXPECT_EQ(output,
        ProcessActionError::permissionDenied(pid).localizedMessage(ResolvedLanguage::en)
            + "\nsystemError 127: Error executing command as another user: No authentication agent found."
              "\nsystemError 127: Error executing command as another user: No authentication agent found.");
    // A refused request must leave no trace: the target is neither signalled nor reniced.
    EXPECT_PRED1(isAwake, processState(pid));
    EXPECT_EQ(threadNiceValues(pid), std::vector<int> { 0 });
}

TEST(ProcessEscalation, AGrantedUserActsOnAnotherUsersProcess)
{
    const passwd* user = ::getpwnam(grantedUser);
    ASSERT_NE(user, nullptr) << "the polkit fixture makes this user";
    auto target = sleeper(1, true);
    const pid_t pid = target.pid();
    // The user's ids are read here in the parent, before the child gives up its identity.
    const auto output = outputOfChild(becomeUser(user->pw_uid, user->pw_gid), [pid] {
        // One statement per action: the operands of + may be evaluated in any order.
        std::string text = describe(ProcessCollector::setPriority(pid, ProcessPriorityTier::high)) + "\n";
        // The same change was just refused without administrator rights, so this "ok" can only
        // come from the prompt's route.
        text += describe(ProcessCollector::setPriorityWithAdminPrivileges(pid, ProcessPriorityTier::high))
            + "\n";
        // Checked between the two actions, while the target still runs; one extra thread plus the
        // main one gives exactly two values.
        text += threadNiceValues(pid) == std::vector<int> { -5, -5 } ? "both threads at -5\n"
                                                                     : "not reniced\n";
        // Still refused after the granted renice: the approval covers the one command pkexec ran,
        // not the caller.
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

TEST(ProcessEscalation, EveryThreadOfABusyProcessIsRenicedThroughThePrompt)
{
    // Threads start and end every few milliseconds, far more often than a prompt takes to answer.
    const passwd* user = ::getpwnam(grantedUser);
    ASSERT_NE(user, nullptr) << "the polkit fixture makes this user";
    auto target = churningProcess(true);
    const pid_t pid = target.pid();
    // Going to 19 first, as root, gives the later change a known start: a thread missed on the way
    // to -5 would still show 19.
    ASSERT_TRUE(ProcessCollector::setPriorityWithAdminPrivileges(pid, ProcessPriorityTier::eco));
    // The set holds distinct values, so one element means that no listed thread differs, however
    // many there are at that moment. New threads inherit the nice value of their creator, so one
    // missed thread could keep passing on the old value.
    EXPECT_EQ(psThreadNiceValues(pid), std::set<std::string> { "19" });
    const auto output = outputOfChild(becomeUser(user->pw_uid, user->pw_gid), [pid] {
        return describe(ProcessCollector::setPriorityWithAdminPrivileges(pid, ProcessPriorityTier::high));
    });
    EXPECT_EQ(output, "ok");
    EXPECT_EQ(psThreadNiceValues(pid), std::set<std::string> { "-5" });
}

TEST(ProcessEscalation, NoSystemBusIsASystemErrorWithPkexecsText)
{
    auto target = sleeper(0, true);
    const pid_t pid = target.pid();
    // A private mount namespace hides the system bus from this child only.
    const auto hideBus = [] {
        // The order matters: the namespace is split off first, then made private so that the next
        // mount does not propagate back, and only then does an empty tmpfs cover the bus socket's
        // folder. A failing step makes the whole setup return false.
        return ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", "/run/dbus", "tmpfs", 0, nullptr) == 0;
    };
    const auto output = outputOfChild(
        hideBus, [pid] { return describe(ProcessCollector::terminateWithAdminPrivileges(pid, false)); });
    // The status is 127 as for a refusal, so only the text tells a missing bus from a missing
    // agent.
    EXPECT_EQ(output,
        "systemError 127: Error getting authority: Error initializing authority: Could not connect: No such "
        "file "
        "or directory");
    EXPECT_PRED1(isAwake, processState(pid));
}
