#include "core/Updates/SwapScript.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProcessListing.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvantis;
using namespace orvantis::test;
using namespace std::chrono_literals;

namespace
{

void makeBundle(const std::filesystem::path& bundle, const std::string& marker)
{
    std::filesystem::create_directories(bundle / "bin");
    std::filesystem::copy_file(ORVANTIS_RELAUNCH_STANDIN, bundle / "bin" / "Orvantis");
    writeFile(bundle / "marker.txt", marker);
}

// A child that sleeps until killed: the application the script waits for. Owned by the test, so a
// failing test does not leave it holding the test's output open.
ChildProcess startStandInApplication()
{
    return ChildProcess::fork([]() -> int {
        for (;;) {
            ::pause();
        }
    });
}

// A pid that is certainly gone: a child that has exited and been reaped.
pid_t vanishedPid()
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// The script is the only child left once the stand-in application is reaped.
std::optional<int> waitForScript(std::chrono::seconds limit = 30s)
{
    std::optional<int> exitCode;
    eventually(
        [&] {
            int status = 0;
            if (::waitpid(-1, &status, WNOHANG) > 0) {
                exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            return exitCode.has_value();
        },
        limit);
    return exitCode;
}

class SwapScript : public ::testing::Test
{
protected:
    // Installed bundle, staging folder with the new bundle, as the store would pass them.
    void prepare(const std::string& folderName = "Applications")
    {
        applications = folder.path() / folderName;
        target = applications / "Orvantis.app";
        stagingRoot = folder.path() / "work" / "staged";
        staged = stagingRoot / "Orvantis.app";
        makeBundle(target, "old");
        makeBundle(staged, "new");
        writeFile(stagingRoot / "other-archive-content", "x");
    }

    void launch(pid_t pid) const { manager.launchAtomicSwapHelper(staged, target, stagingRoot, pid); }

    std::vector<std::filesystem::path> leftovers(const std::filesystem::path& where) const
    {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(where)) {
            found.push_back(entry.path().filename());
        }
        return found;
    }

    std::vector<std::filesystem::path> sortedLeftovers(const std::filesystem::path& where) const
    {
        auto found = leftovers(where);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::filesystem::path relaunchRecord() const { return applications / "relaunched.txt"; }

    ScopedRuntimeFolder runtime;
    TemporaryFolder folder;
    std::filesystem::path applications, target, stagingRoot, staged;
    AppUpdateManager manager { UpdateConfig::current({}), AppVersion(1, 2, 1, 4),
        std::make_shared<URLSessionUpdateTransport>() };
};

}

TEST_F(SwapScript, WaitsForTheApplicationThenSwapsAndRelaunches)
{
    prepare();
    ChildProcess application = startStandInApplication();
    launch(application.pid());
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(readFile(target / "marker.txt"), "old") << "the script must wait while the application runs";
    ::kill(application.pid(), SIGTERM);
    application.wait();

    EXPECT_EQ(waitForScript(), 0);
    EXPECT_EQ(readFile(target / "marker.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(stagingRoot));
    EXPECT_TRUE(leftovers(runtime.path() / "OrvantisUpdates").empty()) << "the script removes itself";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(relaunchRecord()); }));
    EXPECT_EQ(readFile(relaunchRecord()), (target / "bin" / "Orvantis").string() + "\n");
    EXPECT_EQ(sortedLeftovers(applications),
        (std::vector<std::filesystem::path> { "Orvantis.app", "relaunched.txt" }))
        << "backup and incoming copy are removed";
}

TEST_F(SwapScript, MissingTargetIsMovedInWithoutBackup)
{
    prepare();
    std::filesystem::remove_all(target);
    launch(vanishedPid());
    EXPECT_EQ(waitForScript(), 0);
    EXPECT_EQ(readFile(target / "marker.txt"), "new");
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(relaunchRecord()); }));
    EXPECT_EQ(sortedLeftovers(applications),
        (std::vector<std::filesystem::path> { "Orvantis.app", "relaunched.txt" }));
}

TEST_F(SwapScript, FailedMoveBringsTheOldBundleBack)
{
    prepare();
    std::filesystem::remove_all(staged);
    launch(vanishedPid());
    EXPECT_EQ(waitForScript(), 1);
    EXPECT_EQ(readFile(target / "marker.txt"), "old");
    EXPECT_TRUE(std::filesystem::exists(target / "bin" / "Orvantis"));
    EXPECT_EQ(leftovers(applications), std::vector<std::filesystem::path> { "Orvantis.app" });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(relaunchRecord())) << "nothing is opened after a failure";
    // The script stays behind: private, owner-only, named by a UUID.
    const auto scripts = leftovers(runtime.path() / "OrvantisUpdates");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(scripts.front().string().starts_with("orvantis-swap-"));
    EXPECT_EQ(scripts.front().string().size(), std::string("orvantis-swap-").size() + 36 + 3);
    struct stat status {
    };
    ASSERT_EQ(::stat((runtime.path() / "OrvantisUpdates" / scripts.front()).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST_F(SwapScript, PathsWithBlanksQuotesAndDollarsStayPaths)
{
    prepare("Apps 'single' \"double\" $HOME `uname` ; rm -rf x");
    launch(vanishedPid());
    EXPECT_EQ(waitForScript(), 0);
    EXPECT_EQ(readFile(target / "marker.txt"), "new");
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(relaunchRecord()); }));
    EXPECT_FALSE(std::filesystem::exists(stagingRoot));
}

TEST_F(SwapScript, ApplicationThatNeverExitsIsGivenUpOnAfterTheWait)
{
    prepare();
    const ChildProcess application = startStandInApplication();
    const auto started = std::chrono::steady_clock::now();
    const int inheritable
        = ::open("/dev/zero", O_RDONLY); // no close-on-exec: must still not reach the script
    launch(application.pid());
    ::close(inheritable);

    // The script runs detached: its own session, stdio on /dev/null, nothing else inherited but the
    // script file the shell reads.
    std::this_thread::sleep_for(500ms);
    pid_t script = 0;
    // Only our own child: other tests may run swap scripts at the same time.
    for (const auto& shell : childrenNamed("sh")) {
        const auto cmdline
            = linux_text::readFile("/proc/" + std::to_string(shell.pid) + "/cmdline").value_or("");
        if (cmdline.starts_with(std::string("/bin/sh\0", 8))
            && cmdline.find("orvantis-swap-") != std::string::npos) {
            script = shell.pid;
        }
    }
    ASSERT_NE(script, 0);
    EXPECT_EQ(::getsid(script), script);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(script) + "/fd")) {
        const auto number = std::stoi(fd.path().filename().string());
        const auto points = std::filesystem::read_symlink(fd.path()).string();
        if (number <= 2) {
            EXPECT_EQ(points, "/dev/null");
        } else {
            EXPECT_NE(points.find("orvantis-swap-"), std::string::npos) << number << " -> " << points;
        }
    }

    EXPECT_EQ(waitForScript(), 0);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 9500ms);
    EXPECT_LT(waited, 20s);
    EXPECT_EQ(readFile(target / "marker.txt"), "new");
}

TEST(SwapScriptText, TakesEveryPathAsAQuotedParameter)
{
    const auto text = swapScriptText();
    EXPECT_TRUE(text.starts_with("#!/bin/sh\nPID=\"$1\"\nSTAGED=\"$2\"\nTARGET=\"$3\"\nBACKUP=\"$4\"\n"
                                 "STAGING_ROOT=\"$5\"\nSELF=\"$6\"\n"));
    const auto result = runProgram({ "sh", "-n", "-c", std::string(text) });
    EXPECT_EQ(result.exitCode, 0);
}
