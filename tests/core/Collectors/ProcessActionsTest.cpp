/*
 * Runs the actions of ProcessCollector against real child processes and checks what the kernel
 * reports afterwards: state letters, nice values and wait statuses. The administrator route is
 * driven by pointing AdministratorPrompt at small shell scripts that record, refuse, grant, flood
 * or hang in place of the real tool. That path is set through a static function, so the fixture
 * puts it back after each test. The suite counts on root rights: it lowers nice values directly
 * and switches children to another user to see the refusals.
 */
#include "core/Collectors/ProcessCollector.hpp"
#include "core/Platform/linux/AdministratorPrompt.hpp"
#include "core/Platform/linux/ThreadPriorityScript.hpp"
#include "core/Services/CurrentJobStop.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestSupport.hpp"
#include "tests/support/ThreadChurn.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace orvantis;
using namespace orvantis::test;

namespace
{

using Kind = ProcessActionError::Kind;

// Flattens a result to one text, because results produced in a child process can only come back to
// the parent as output.
std::string describe(const ProcessCollector::ActionResult& result)
{
    return result ? "ok" : result.error().localizedMessage(ResolvedLanguage::en);
}

// Runs `body` in a child switched to the unprivileged user `nobody` and returns what it wrote.
std::string asNobody(const std::function<std::string()>& body)
{
    // 65534 serves as both user and group id. Expectations belong in the parent, on the returned
    // text: a gtest failure noted in the child would not count in this process.
    return outputOfChild(becomeUser(65534, 65534), body);
}

class ProcessActions : public ::testing::Test
{
protected:
    // The path outlasts the fixture object, so without this reset the next test would start with
    // this test's script.
    void TearDown() override { AdministratorPrompt::setToolPathForTesting("/usr/bin/pkexec"); }

    // A stand-in for pkexec that records its arguments, prints `errorText` and exits with `status`.
    std::filesystem::path standIn(int status, const std::string& errorText)
    {
        // The counter gives each script its own name, but all of them write the same "arguments"
        // file and ">" truncates it, so it holds the last run only, one argument per line. The
        // error text sits inside single quotes and must not contain one itself. "echo ignored"
        // goes to standard output, which lets exact error comparisons show that only standard
        // error ends up in the message.
        const auto script = temp.write("pkexec-" + std::to_string(++standIns),
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (temp.path() / "arguments").string() + "'\nprintf '%s' '"
                + errorText + "' >&2\necho ignored\nexit " + std::to_string(status) + "\n");
        // The script is started as a program, so it needs the execute bit.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        AdministratorPrompt::setToolPathForTesting(script);
        return script;
    }

    std::string recordedArguments() const
    {
        // A file that was never written reads as an empty string. A run without arguments would
        // still leave a newline, so empty means that no recording script ran.
        std::ifstream in(temp.path() / "arguments");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    TemporaryFolder temp;
    int standIns = 0;
};

}

TEST_F(ProcessActions, RefusesKernelAndOwnPidsBeforeAnyCall)
{
    standIn(0, "");
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    // To kill(), 0 means the caller's own process group, -1 every process it may signal and -42
    // the whole group 42, so one wrong value here could hit far more than one process.
    for (const std::int32_t pid : { 1, 0, -1, -42, self }) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(ProcessCollector::terminate(pid, false).error().kind, Kind::cannotTerminateSelf);
        EXPECT_EQ(ProcessCollector::terminate(pid, true).error().kind, Kind::cannotTerminateSelf);
        EXPECT_EQ(ProcessCollector::resume(pid).error().kind, Kind::cannotTerminateSelf);
        EXPECT_EQ(ProcessCollector::terminateWithAdminPrivileges(pid, true).error().kind,
            Kind::cannotTerminateSelf);
        // True for 1, 0, -1 and -42 but not for the own pid, which the priority calls accept.
        if (pid < 2) {
            EXPECT_EQ(ProcessCollector::setPriority(pid, ProcessPriorityTier::low).error().kind,
                Kind::cannotTerminateSelf);
            EXPECT_EQ(
                ProcessCollector::setPriorityWithAdminPrivileges(pid, ProcessPriorityTier::low).error().kind,
                Kind::cannotTerminateSelf);
        }
    }
    EXPECT_EQ(recordedArguments(), "") << "the prompt was never started";
    // The own pid may be re-prioritised.
    const int before = ::getpriority(PRIO_PROCESS, 0);
    // This changes the test process itself. The old value is put back because children started
    // later inherit the nice value.
    EXPECT_TRUE(ProcessCollector::setPriority(self, ProcessPriorityTier::normal));
    ::setpriority(PRIO_PROCESS, 0, before);
}

TEST_F(ProcessActions, TerminatePolitelyForcefullyAndWhenFrozen)
{
    auto polite = sleeper();
    auto forced = sleeper();
    auto frozen = sleeper();
    // Stopping is asynchronous, so the test waits for state T; otherwise the terminate below might
    // meet a child that is still running.
    ASSERT_TRUE(ProcessCollector::suspend(frozen.pid(), "sleeper"));
    ASSERT_TRUE(waitForState(frozen.pid(), "T"));

    EXPECT_TRUE(ProcessCollector::terminate(polite.pid(), false));
    EXPECT_TRUE(ProcessCollector::terminate(forced.pid(), true));
    // A frozen process would keep SIGTERM pending for ever; it is woken up to receive it.
    EXPECT_TRUE(ProcessCollector::terminate(frozen.pid(), false));
    for (auto* child : { &polite, &forced, &frozen }) {
        // Z is a child that has died but has not been waited for. It keeps its pid until then, so
        // polling by pid cannot hit an unrelated process.
        EXPECT_TRUE(waitForState(child->pid(), "Z")) << child->pid();
    }
    int status = 0;
    // release() hands over the pid so that the status can be collected here. After a normal exit
    // WTERMSIG would give 0, so comparing it with the signal also proves that a signal ended the
    // child.
    ASSERT_EQ(::waitpid(forced.release(), &status, 0) > 0, true);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ASSERT_EQ(::waitpid(frozen.release(), &status, 0) > 0, true);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // The pid is copied before the assignment drops the handle. The child has to be reaped by
    // then, because a zombie still accepts signals without an error and "not found" would not be
    // reported.
    const pid_t gone = polite.pid();
    polite = ChildProcess();
    EXPECT_EQ(ProcessCollector::terminate(gone, false).error(), ProcessActionError::processNotFound(gone));
    EXPECT_EQ(ProcessCollector::resume(gone).error(), ProcessActionError::processNotFound(gone));
    EXPECT_EQ(ProcessCollector::suspend(gone, "x").error(), ProcessActionError::processNotFound(gone));
    EXPECT_EQ(ProcessCollector::setPriority(gone, ProcessPriorityTier::eco).error(),
        ProcessActionError::processNotFound(gone));
}

TEST_F(ProcessActions, FreezeAndResume)
{
    auto child = sleeper();
    // Starting from a known S makes the later T the work of suspend and the second S the work of
    // resume.
    ASSERT_TRUE(waitForState(child.pid(), "S"));
    EXPECT_TRUE(ProcessCollector::suspend(child.pid(), "node"));
    EXPECT_TRUE(waitForState(child.pid(), "T"));
    EXPECT_TRUE(ProcessCollector::resume(child.pid()));
    EXPECT_TRUE(waitForState(child.pid(), "S"));
}

TEST_F(ProcessActions, ProtectedProcessesAreNotFrozen)
{
    auto child = sleeper();
    const std::int32_t pid = child.pid();
    // Each row is refused for a different reason: a low pid under a harmless name, a protected
    // name despite case, spaces and ".EXE", one with a trailing newline, and a pid in the caller's
    // extra set. "node" alone can be frozen, as FreezeAndResume shows, so the last row depends on
    // the set. The error carries the name as given, not a trimmed form.
    const struct {
        std::int32_t pid;
        std::string name;
        std::unordered_set<std::int32_t> extra;
    } cases[] = {
        { 4, "anything", {} },
        { pid, " Systemd.EXE ", {} },
        { pid, "Xorg\n", {} },
        { pid, "node", { pid } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessCollector::suspend(c.pid, c.name, c.extra).error(),
            ProcessActionError::protectedProcess(c.pid, c.name));
    }
    // Gives a stop signal sent by mistake time to take effect before the state is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_PRED1(isAwake, processState(pid)) << "nothing was signalled";
}

TEST_F(ProcessActions, PriorityReachesEveryThread)
{
    auto child = sleeper(2);
    // Two extra threads plus the main one.
    ASSERT_EQ(threadNiceValues(child.pid()).size(), 3u);
    // On Linux each thread has its own nice value, so changing only the main thread would leave
    // the other two behind. The order goes 19, -5, 10, which covers both lowering and raising.
    for (const auto tier :
        { ProcessPriorityTier::eco, ProcessPriorityTier::high, ProcessPriorityTier::low }) {
        ASSERT_TRUE(ProcessCollector::setPriority(child.pid(), tier));
        EXPECT_EQ(threadNiceValues(child.pid()), std::vector<int>(3, niceValue(tier))) << rawValue(tier);
    }
}

TEST_F(ProcessActions, AnUnprivilegedUserGetsThePermissionErrors)
{
    // Owned by root, in a session of its own: within one session anyone may send SIGCONT.
    auto target = sleeper(0, true);
    const pid_t pid = target.pid();
    const auto output = asNobody([pid] {
        std::string text;
        // A braced list is evaluated from left to right, so the output lines follow this order:
        // four signal calls on the target, its priority, then two changes to the child's own
        // priority. getpid() runs inside the child and gives the child's pid.
        for (const auto& result : {
                 ProcessCollector::terminate(pid, false),
                 ProcessCollector::terminate(pid, true),
                 ProcessCollector::suspend(pid, "sleeper"),
                 ProcessCollector::resume(pid),
                 ProcessCollector::setPriority(pid, ProcessPriorityTier::eco),
                 ProcessCollector::setPriority(
                     static_cast<std::int32_t>(::getpid()), ProcessPriorityTier::high),
                 ProcessCollector::setPriority(
                     static_cast<std::int32_t>(::getpid()), ProcessPriorityTier::eco),
             }) {
            text += describe(result) + "\n";
        }
        return text;
    });
    const auto denied
        = ProcessActionError::permissionDenied(pid).localizedMessage(ResolvedLanguage::en) + "\n";
    // Covers the five lines about the target. The sixth concerns the child's own pid, which the
    // parent does not know, so it is searched for by a fragment instead.
    const auto expected = denied + denied + denied + denied
        + ProcessActionError::requiresAdminForPriority(pid, ProcessPriorityTier::eco)
              .localizedMessage(ResolvedLanguage::en)
        + "\n";
    ASSERT_TRUE(output.starts_with(expected)) << output;
    // Raising one's own priority needs the administrator too; lowering it does not.
    EXPECT_NE(output.find("to High (-5) requires administrator privileges"), std::string::npos) << output;
    // The leading newline makes "ok" the whole last line and not the tail of a message.
    EXPECT_TRUE(output.ends_with("\nok\n")) << output;
    EXPECT_PRED1(isAwake, processState(pid));
}

TEST_F(ProcessActions, AdministratorOutcomesMapByStatusAndText)
{
    using Action = ProcessCollector::AdminAction;
    const auto ok = ProcessCollector::ActionResult {};
    const auto fail
        = [](ProcessActionError error) { return ProcessCollector::ActionResult(std::unexpected(error)); };
    // The rows fix how outcomes are told apart. Status 0 wins over any text, and 126 is a cancel
    // even without text. Otherwise the text decides, ignoring case: a cancel phrase or -128, then
    // a missing process, which is success for terminate but an error for priority, then a refused
    // permission. What is left becomes a system error with the status and the text trimmed at its
    // ends; blank text gets a fixed fallback, and the invalid byte \xff becomes U+FFFD.
    const struct {
        Action action;
        int status;
        std::string text;
        ProcessCollector::ActionResult expected;
    } cases[] = {
        { Action::terminate, 0, "noise", ok },
        { Action::terminate, 126, "", fail(ProcessActionError::userCanceled()) },
        { Action::terminate, 1, "execution error: User canceled. (-128)",
            fail(ProcessActionError::userCanceled()) },
        { Action::priority, 1, "error -128", fail(ProcessActionError::userCanceled()) },
        { Action::terminate, 1, "the USER CANCELED it", fail(ProcessActionError::userCanceled()) },
        { Action::terminate, 1, "kill: (77): No such process\n", ok },
        { Action::priority, 1, "renice: failed to get priority for 77 (process ID): no such process",
            fail(ProcessActionError::processNotFound(77)) },
        { Action::terminate, 1, "kill: (77): Operation not permitted",
            fail(ProcessActionError::sipProtected(77)) },
        { Action::priority, 1, "OPERATION NOT PERMITTED", fail(ProcessActionError::sipProtected(77)) },
        { Action::terminate, 127, "Error executing command as another user: No authentication agent found.\n",
            fail(ProcessActionError::systemError(
                127, "Error executing command as another user: No authentication agent found.")) },
        { Action::terminate, 127,
            "Error executing command as another user: Not authorized\n\nThis incident has been reported.\n",
            fail(ProcessActionError::systemError(127,
                "Error executing command as another user: Not authorized\n\nThis incident has been "
                "reported.")) },
        { Action::priority, 1, "  \n\t", fail(ProcessActionError::systemError(1, "osascript error")) },
        { Action::terminate, 3, "bad \xff", fail(ProcessActionError::systemError(3, "bad \uFFFD")) },
    };
    for (const auto& c : cases) {
        // 77 is only the pid that comes back inside the processNotFound and sipProtected errors.
        EXPECT_EQ(ProcessCollector::mapAdministratorOutcome(c.action, 77, c.status, c.text), c.expected)
            << c.text;
    }
    EXPECT_EQ(ProcessActionError::systemError(-1, "x").localizedMessage(ResolvedLanguage::en),
        "Failed to execute process action (error -1: x).");
}

TEST_F(ProcessActions, ThePromptGetsTheCommandAndItsExitStatusCounts)
{
    // Pid 4321 need not exist, since this script records the command without running it.
    standIn(126, "dismissed");
    EXPECT_EQ(ProcessCollector::terminateWithAdminPrivileges(4321, true).error().kind, Kind::userCanceled);
    // The force flag changes just the signal name: KILL for true, TERM for false.
    EXPECT_EQ(recordedArguments(), "--disable-internal-agent\n/bin/kill\n-s\nKILL\n4321\n");
    EXPECT_EQ(ProcessCollector::terminateWithAdminPrivileges(4321, false).error().kind, Kind::userCanceled);
    EXPECT_EQ(recordedArguments(), "--disable-internal-agent\n/bin/kill\n-s\nTERM\n4321\n");

    auto child = sleeper(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    standIn(127, "Error executing command as another user: No authentication agent found.");
    EXPECT_EQ(
        ProcessCollector::setPriorityWithAdminPrivileges(child.pid(), ProcessPriorityTier::high).error(),
        ProcessActionError::systemError(
            127, "Error executing command as another user: No authentication agent found."));
    // A fixed script with the pid and value as its arguments: it lists the threads once it runs.
    EXPECT_EQ(recordedArguments(),
        "--disable-internal-agent\n/bin/sh\n-c\n" + threadPriorityScript("/usr/bin/renice") + "\nsh\n"
            + std::to_string(child.pid()) + "\n-5\n");
}

TEST_F(ProcessActions, TheCommandsWorkWhenThePromptRunsThem)
{
    // A stand-in that grants at once: it runs the command it is given.
    const auto script = temp.write(
        "grant", "#!/bin/sh\n[ \"$1\" = --disable-internal-agent ] || exit 9\nshift\nexec \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The script insists on the option as first argument and drops it. Because exec replaces the
    // shell, the exit status and error text seen by the caller are those of kill or of the
    // priority script. A missing option gives status 9 and fails the test.
    AdministratorPrompt::setToolPathForTesting(script);

    auto child = sleeper(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(ProcessCollector::setPriorityWithAdminPrivileges(child.pid(), ProcessPriorityTier::eco));
    EXPECT_EQ(threadNiceValues(child.pid()), std::vector<int>(3, 19));
    ASSERT_TRUE(ProcessCollector::terminateWithAdminPrivileges(child.pid(), false));
    EXPECT_TRUE(waitForState(child.pid(), "Z"));
    // Read before the handle is replaced; the calls below need a pid whose process has been
    // reaped.
    const pid_t gone = child.pid();
    child = ChildProcess();
    // kill's "No such process" means the process is gone already; renice's is an error.
    EXPECT_TRUE(ProcessCollector::terminateWithAdminPrivileges(gone, true));
    EXPECT_EQ(ProcessCollector::setPriorityWithAdminPrivileges(gone, ProcessPriorityTier::low).error(),
        ProcessActionError::processNotFound(gone));
}

TEST_F(ProcessActions, EveryThreadTakesTheValueWhileThreadsStartAndEnd)
{
    const auto script = temp.write(
        "grant", "#!/bin/sh\n[ \"$1\" = --disable-internal-agent ] || exit 9\nshift\nexec \"$@\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    AdministratorPrompt::setToolPathForTesting(script);
    auto child = churningProcess();
    // Only a lower bound, as the number of threads changes from moment to moment.
    ASSERT_GE(threadNiceValues(child.pid()).size(), 3u);
    ASSERT_TRUE(ProcessCollector::setPriority(child.pid(), ProcessPriorityTier::low));
    // A set with the single value 10 means every listed thread has it, however many there are. New
    // threads inherit the value of the thread that creates them, so one started by a thread not
    // yet changed would bring the old value back in.
    EXPECT_EQ(psThreadNiceValues(child.pid()), std::set<std::string> { "10" });
    // A thread that ends while the script runs is no failure.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Attempts 0, 2 and 4 set 19, attempts 1 and 3 set 10. The process starts at 10 from the
        // direct call above, so each attempt has to change something and a script that did nothing
        // would be noticed.
        const auto tier = attempt % 2 == 0 ? ProcessPriorityTier::eco : ProcessPriorityTier::low;
        const auto result = ProcessCollector::setPriorityWithAdminPrivileges(child.pid(), tier);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(psThreadNiceValues(child.pid()), std::set<std::string> { std::to_string(niceValue(tier)) });
    }
}

TEST_F(ProcessActions, LargeErrorOutputIsDrainedWhileWaiting)
{
    // 1 MiB of error output: a child writing into a pipe nobody reads would block for ever.
    const auto script
        = temp.write("noisy", "#!/bin/sh\nhead -c 1048576 /dev/zero | tr '\\0' x >&2\nexit 5\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    AdministratorPrompt::setToolPathForTesting(script);
    const auto result = ProcessCollector::terminateWithAdminPrivileges(4321, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, 5);
    // The output is all "x" without a newline, so trimming takes nothing away and the full 1048576
    // bytes must arrive.
    EXPECT_EQ(result.error().message.size(), 1048576u);
}

TEST_F(ProcessActions, AStopRequestEndsAPromptLeftOpen)
{
    // A prompt nobody answers.
    const auto script = temp.write("open-prompt", "#!/bin/sh\nexec sleep 300\n");
    // With exec the shell turns into sleep, so the started pid is the sleeping process itself and
    // ending it leaves no grandchild behind.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    AdministratorPrompt::setToolPathForTesting(script);
    std::stop_source stop;
    // The task uses the stop source by reference. The source is declared before the future, so it
    // is destroyed after it, and the future's destructor waits for the task to finish.
    auto prompt = std::async(std::launch::async, [&] { return ProcessCollector::terminateWithAdminPrivileges(4321, false, stop.get_token()); });
    // A timeout here shows that the call is really waiting on the prompt and did not fail early.
    EXPECT_EQ(prompt.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    stop.request_stop();
    // Five seconds is far below the script's 300, so being ready in time can only come from the
    // stop request.
    ASSERT_EQ(prompt.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(prompt.get());
}

TEST_F(ProcessActions, TheJobsStopRequestEndsAPriorityPromptLeftOpen)
{
    // The priority change takes no token of its own: it runs inside a background job.
    const auto script = temp.write("open-prompt", "#!/bin/sh\nexec sleep 300\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    AdministratorPrompt::setToolPathForTesting(script);
    std::stop_source stop;
    auto prompt = std::async(std::launch::async, [&] {
        // Created inside the task, on the thread that makes the call, and kept alive until the
        // call has returned. The token reaches the priority change through this scope rather than
        // through a parameter.
        const CurrentJobStopScope scope(stop.get_token());
        return ProcessCollector::setPriorityWithAdminPrivileges(4321, ProcessPriorityTier::low);
    });
    EXPECT_EQ(prompt.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    stop.request_stop();
    ASSERT_EQ(prompt.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(prompt.get());
}

TEST_F(ProcessActions, AMissingPromptIsASystemErrorNamingIt)
{
    // Nothing is written under this name, so starting the tool itself fails. There is then no exit
    // status to report, and the error carries -1 with the path and the system's text.
    AdministratorPrompt::setToolPathForTesting(temp.path() / "no-pkexec");
    const auto result = ProcessCollector::terminateWithAdminPrivileges(4321, false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
        ProcessActionError::systemError(
            -1, "cannot start " + (temp.path() / "no-pkexec").string() + ": No such file or directory"));
}
