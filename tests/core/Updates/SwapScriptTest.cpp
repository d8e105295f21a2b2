#include "core/Updates/SwapScript.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/InterruptedSwap.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"
#include "core/Updates/UpdateVerifier.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProcessListing.hpp"
#include "tests/support/TestSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace orvantis;
using namespace orvantis::test;
using namespace std::chrono_literals;

namespace
{

// The marker shows later which bundle is installed. copy_file refuses to overwrite, so the bundle
// must not hold an executable yet.
void makeBundle(const std::filesystem::path& bundle, const std::string& marker)
{
    std::filesystem::create_directories(bundle / "bin");
    std::filesystem::copy_file(ORVANTIS_RELAUNCH_STANDIN, bundle / "bin" / "Orvantis");
    writeFile(bundle / "marker.txt", marker);
}

// Returns bare names in sorted order, because directory_iterator promises no order and the tests
// compare whole lists.
std::vector<std::filesystem::path> leftoversOf(const std::filesystem::path& where)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(where)) {
        found.push_back(entry.path().filename());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A child that sleeps until killed: the application the script waits for. Owned by the test, so a
// failing test does not leave it holding the test's output open.
ChildProcess startStandInApplication()
{
    return ChildProcess::fork([]() -> int {
        // pause() returns after a handled signal, so a single call would not be enough to keep the
        // child alive.
        for (;;) {
            ::pause();
        }
    });
}

// A pid that is certainly gone: a child that has exited and been reaped.
pid_t vanishedPid()
{
    // The child must be reaped before its pid is used: an unreaped child stays a zombie whose pid
    // still exists, and the script would go on waiting for it.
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
    // Stays empty if no child ends within the limit. A normal exit gives its code and death by a
    // signal gives -1, so neither a timeout nor a kill can pass for success.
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

// prepare() has to run before launch() or relaunchRecord(), since the paths are empty until then.
// Each test gets its own cache folder, where the manager puts the script, so what is left there
// belongs to that test's run.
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
        // A second entry beside the bundle shows that the whole staging folder is removed and not
        // just the bundle moved out of it.
        writeFile(stagingRoot / "other-archive-content", "x");
    }

    void launch(pid_t pid) const { manager.launchAtomicSwapHelper(staged, target, stagingRoot, pid); }

    std::filesystem::path relaunchRecord() const { return applications / "relaunched.txt"; }

    ScopedCacheFolder cache;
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
    // Long enough for a script that did not wait to have swapped the bundles already.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(readFile(target / "marker.txt"), "old") << "the script must wait while the application runs";
    ::kill(application.pid(), SIGTERM);
    // Reaping makes the pid vanish for the script, and it keeps waitForScript() from collecting
    // the application's status in place of the script's.
    application.wait();

    EXPECT_EQ(waitForScript(), 0);
    EXPECT_EQ(readFile(target / "marker.txt"), "new");
    EXPECT_FALSE(std::filesystem::exists(stagingRoot));
    EXPECT_TRUE(leftoversOf(cache.updatesRoot()).empty()) << "the script removes itself";
    // The relaunched program runs on its own, so its record may appear only after the script has
    // exited; hence the polling.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(relaunchRecord()); }));
    // The path must be the one in the install folder, not the staged copy.
    EXPECT_EQ(readFile(relaunchRecord()), (target / "bin" / "Orvantis").string() + "\n");
    EXPECT_EQ(
        leftoversOf(applications), (std::vector<std::filesystem::path> { "Orvantis.app", "relaunched.txt" }))
        << "backup and incoming copy are removed";
}

TEST_F(SwapScript, MissingTargetIsMovedInWithoutBackup)
{
    prepare();
    // With no installed bundle there is nothing to back up, and the script must not take that for
    // a failure.
    std::filesystem::remove_all(target);
    launch(vanishedPid());
    EXPECT_EQ(waitForScript(), 0);
    EXPECT_EQ(readFile(target / "marker.txt"), "new");
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(relaunchRecord()); }));
    EXPECT_EQ(
        leftoversOf(applications), (std::vector<std::filesystem::path> { "Orvantis.app", "relaunched.txt" }));
}

TEST_F(SwapScript, FailedMoveBringsTheOldBundleBack)
{
    prepare();
    // Only the bundle goes and the staging folder stays, so the script starts normally and then
    // fails at moving the bundle in.
    std::filesystem::remove_all(staged);
    launch(vanishedPid());
    EXPECT_EQ(waitForScript(), 1);
    EXPECT_EQ(readFile(target / "marker.txt"), "old");
    EXPECT_TRUE(std::filesystem::exists(target / "bin" / "Orvantis"));
    EXPECT_EQ(leftoversOf(applications), std::vector<std::filesystem::path> { "Orvantis.app" });
    // Absence cannot be polled for, so a fixed pause gives an unwanted relaunch time to show
    // itself.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(relaunchRecord())) << "nothing is opened after a failure";
    // The script stays behind: private, owner-only, named by a UUID.
    const auto scripts = leftoversOf(cache.updatesRoot());
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_TRUE(scripts.front().string().starts_with("orvantis-swap-"));
    // The prefix has 14 characters, a UUID in text form 36 and ".sh" 3, which makes 53.
    EXPECT_EQ(scripts.front().string().size(), std::string("orvantis-swap-").size() + 36 + 3);
    struct stat status {
    };
    ASSERT_EQ(::stat((cache.updatesRoot() / scripts.front()).c_str(), &status), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so none of them may be set either.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST_F(SwapScript, PathsWithBlanksQuotesAndDollarsStayPaths)
{
    // Every part of this name would be split, expanded or run if the shell ever read it as code.
    // The swap succeeds only if the path arrives unchanged in each command that uses it.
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
    // The test never stops this child itself, so the script can only get past its wait by giving
    // up.
    const ChildProcess application = startStandInApplication();
    const auto started = std::chrono::steady_clock::now();
    const int inheritable
        = ::open("/dev/zero", O_RDONLY); // no close-on-exec: must still not reach the script
    launch(application.pid());
    ::close(inheritable);

    // The script runs detached: its own session, stdio on /dev/null, nothing else inherited but the
    // script file the shell reads.
    std::this_thread::sleep_for(500ms);
    // 0 means not found; the check after the loop stops the test before /proc is read for a script
    // that is not there.
    pid_t script = 0;
    // Only our own child: other tests may run swap scripts at the same time.
    for (const auto& shell : childrenNamed("sh")) {
        const auto cmdline
            = linux_text::readFile("/proc/" + std::to_string(shell.pid) + "/cmdline").value_or("");
        // Arguments in /proc cmdline are separated by NUL bytes. The length 8 keeps the NUL after
        // the seven characters of "/bin/sh" in the compared text, so a longer program name with
        // the same start does not match.
        if (cmdline.starts_with(std::string("/bin/sh\0", 8))
            && cmdline.find("orvantis-swap-") != std::string::npos) {
            script = shell.pid;
        }
    }
    ASSERT_NE(script, 0);
    // A process whose session id equals its own pid leads that session, so it is detached from the
    // test's session.
    EXPECT_EQ(::getsid(script), script);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(script) + "/fd")) {
        const auto number = std::stoi(fd.path().filename().string());
        const auto points = std::filesystem::read_symlink(fd.path()).string();
        // Descriptors 0 to 2 are stdio. Any higher one must point to the script file, so the
        // /dev/zero descriptor opened above would fail here if it had been inherited.
        if (number <= 2) {
            EXPECT_EQ(points, "/dev/null");
        } else {
            EXPECT_NE(points.find("orvantis-swap-"), std::string::npos) << number << " -> " << points;
        }
    }

    EXPECT_EQ(waitForScript(), 0);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The bounds show that the script waited close to ten seconds and then stopped waiting. The
    // default limit of waitForScript(), 30 seconds, has to stay above the upper bound. The swap
    // then goes ahead although the application still runs.
    EXPECT_GE(waited, 9500ms);
    EXPECT_LT(waited, 20s);
    EXPECT_EQ(readFile(target / "marker.txt"), "new");
}

TEST(SwapScriptText, TakesEveryPathAsAQuotedParameter)
{
    const auto text = swapScriptText();
    EXPECT_TRUE(text.starts_with("#!/bin/sh\nPID=\"$1\"\nSTAGED=\"$2\"\nTARGET=\"$3\"\nBACKUP=\"$4\"\n"
                                 "STAGING_ROOT=\"$5\"\nSELF=\"$6\"\n"));
    // sh -n reads the text without running it, so a syntax error gives a non-zero exit code and no
    // file is touched.
    const auto result = runProgram({ "sh", "-n", "-c", std::string(text) });
    EXPECT_EQ(result.exitCode, 0);
}

namespace
{

// A bundle big enough that moving it across file systems takes a while: a large library, some
// small files, a private file, a link and the stand-in executable. The seed tells old from new.
void makeLargeBundle(const std::filesystem::path& bundle, char seed)
{
    makeBundle(bundle, std::string(1, seed));
    // 24 << 20 is 25165824 bytes, or 24 MiB.
    std::string library(24 << 20, '\0');
    // One byte in every 4096 depends on the seed and the position, so a library cut short or mixed
    // from both bundles gets another digest. With seed 'o', the byte at 8192 is 'o' + 2 = 'q'.
    for (std::size_t i = 0; i < library.size(); i += 4096) {
        library[i] = static_cast<char>(seed + i / 4096);
    }
    writeFile(bundle / "lib" / "libOrvantisCore.so", library);
    std::filesystem::create_symlink("libOrvantisCore.so", bundle / "lib" / "libOrvantisCore.so.1");
    for (int i = 0; i < 60; ++i) {
        writeFile(bundle / "share" / ("part-" + std::to_string(i / 10)) / (std::to_string(i) + ".txt"),
            std::string(2000 + i, seed));
    }
    writeFile(bundle / "etc" / "private.conf", std::string(1, seed));
    // These unusual modes show up in the fingerprint, so a move that loses permissions counts as a
    // damaged bundle.
    std::filesystem::permissions(bundle / "etc" / "private.conf", std::filesystem::perms(0600));
    std::filesystem::permissions(bundle / "share", std::filesystem::perms(0750));
}

// Every entry of a bundle by relative path: its type and mode, a file's SHA-256, a link's target.
std::map<std::string, std::string> fingerprint(const std::filesystem::path& bundle)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    // The error_code forms make a missing bundle yield an empty map instead of an exception, so it
    // compares unequal to both whole bundles and is reported as such.
    for (auto it = std::filesystem::recursive_directory_iterator(bundle, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat status {
        };
        // lstat describes a link itself; stat would follow it and record the library twice.
        if (::lstat(it->path().c_str(), &status) != 0) {
            continue;
        }
        std::string value = std::to_string(status.st_mode);
        if (S_ISREG(status.st_mode)) {
            value += " " + UpdateVerifier::sha256Hex(it->path());
        } else if (S_ISLNK(status.st_mode)) {
            value += " " + std::filesystem::read_symlink(it->path()).string();
        }
        entries[std::filesystem::relative(it->path(), bundle).string()] = value;
    }
    return entries;
}

}

// Killed at any point of its run, the swap leaves one whole bundle, old or new, at the install path,
// and the next start removes the rest.
TEST(SwapScriptKilled, InstallPathAlwaysHoldsOneWholeBundle)
{
    if (!std::filesystem::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm";
    }
    ScopedCacheFolder cache;
    // Staging and install folder are meant to lie on different file systems, where a move is a
    // copy followed by a delete and not one rename. That makes the run long enough to be killed
    // halfway through the copying.
    const TemporaryFolder shm("/dev/shm");
    const TemporaryFolder install(ORVANTIS_BINARY_DIR);
    const auto applications = install.path() / "Applications";
    const auto target = applications / "Orvantis.app";
    const auto stagingRoot = shm.path() / "staged";
    const auto staged = stagingRoot / "Orvantis.app";
    // Made once; each run starts from copies.
    const auto oldTemplate = install.path() / "old";
    const auto newTemplate = shm.path() / "new";
    makeLargeBundle(oldTemplate, 'o');
    makeLargeBundle(newTemplate, 'n');
    const auto oldBundle = fingerprint(oldTemplate);
    const auto newBundle = fingerprint(newTemplate);
    ASSERT_NE(oldBundle, newBundle);

    auto startSwap = [&] {
        auto backup = target;
        backup += ".backup-" + std::to_string(::getpid());
        const auto script = cache.updatesRoot() / "orvantis-swap-test.sh";
        std::filesystem::create_directories(cache.updatesRoot());
        // A killed run may leave its script behind, and the fixed name is used again for every
        // run.
        std::filesystem::remove(script);
        return startSwapScript(script, vanishedPid(), staged, target, backup, stagingRoot);
    };
    auto reset = [&] {
        std::filesystem::remove_all(applications);
        std::filesystem::remove_all(stagingRoot);
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(stagingRoot);
        // cp -a keeps modes and links, which the fingerprints compare; a plain copy would make an
        // untouched bundle look changed.
        ASSERT_EQ(runProgram({ "cp", "-a", oldTemplate.string(), target.string() }).exitCode, 0);
        ASSERT_EQ(runProgram({ "cp", "-a", newTemplate.string(), staged.string() }).exitCode, 0);
    };
    reset();

    // One whole run, to know how long a run takes.
    const auto started = std::chrono::steady_clock::now();
    const pid_t whole = startSwap();
    ASSERT_EQ(::waitpid(whole, nullptr, 0), whole);
    const auto run = std::chrono::steady_clock::now() - started;
    // The timing is only useful if the run it measures really completed the swap.
    ASSERT_EQ(fingerprint(target), newBundle);

    int sawOld = 0;
    int sawNew = 0;
    constexpr int points = 20;
    for (int point = 0; point < points; ++point) {
        reset();
        const pid_t script = startSwap();
        // The delays are spread evenly over the measured run: if it took 400 ms, the first kill
        // comes after 20 ms and the last after 400 ms.
        std::this_thread::sleep_for(run * (point + 1) / points);
        ::kill(-script, SIGKILL); // the shell and whatever it runs
        ::waitpid(script, nullptr, 0);

        // Taken before the cleanup, so that it shows what the kill alone left; the same value then
        // proves that the cleanup did not alter an installed bundle.
        const auto found = fingerprint(target);
        EXPECT_TRUE(found == oldBundle || found == newBundle)
            << "killed at " << point + 1 << "/" << points << ": " << found.size()
            << " entries at the install path";
        sawOld += found == oldBundle;
        sawNew += found == newBundle;

        resolveInterruptedSwap(target, cache.updatesRoot());
        EXPECT_EQ(fingerprint(target), found) << "the installed bundle stays as it was";
        auto left = leftoversOf(applications);
        // Whether the relaunch happened depends on the moment of the kill, so its record may or
        // may not be there and is left out of the comparison.
        std::erase(left, std::filesystem::path("relaunched.txt"));
        EXPECT_EQ(left, std::vector<std::filesystem::path> { "Orvantis.app" }) << "killed at " << point + 1;
        EXPECT_TRUE(leftoversOf(cache.updatesRoot()).empty());
    }
    // The points fell both before the bundle was swapped and after.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

TEST(InterruptedSwap, BackupReturnsWhenTheBundleIsMissing)
{
    const TemporaryFolder folder;
    const auto target = folder.path() / "Orvantis.app";
    auto backup = target;
    backup += ".backup-1";
    auto incoming = target;
    incoming += ".incoming-1";
    makeBundle(backup, "old");
    makeBundle(incoming, "new");
    // This name shares the bundle's prefix but has neither the backup nor the incoming ending, so
    // the cleanup must leave it alone.
    writeFile(folder.path() / "Orvantis.app.other", "kept");
    resolveInterruptedSwap(target);
    // The backup wins over the incoming copy, even though that copy is complete here.
    EXPECT_EQ(readFile(target / "marker.txt"), "old");
    EXPECT_EQ(leftoversOf(folder.path()),
        (std::vector<std::filesystem::path> { "Orvantis.app", "Orvantis.app.other" }));
}

TEST(InterruptedSwap, KeepsTheStagedBundleThatIsRunning)
{
    const TemporaryFolder folder;
    const auto updates = folder.path() / "Updates";
    const auto running = updates / "work-1" / "staged" / "Orvantis.app";
    makeBundle(running, "new");
    makeBundle(updates / "work-2" / "staged" / "Orvantis.app", "other");
    writeFile(updates / "orvantis-swap-1.sh", "exit 0\n");
    // The empty target leaves only the updates folder to clear. The path of the running executable
    // lies inside work-1, which protects that whole work folder, while work-2 and the leftover
    // script go.
    resolveInterruptedSwap({}, updates, running / "bin" / "Orvantis");
    EXPECT_EQ(readFile(running / "marker.txt"), "new");
    EXPECT_EQ(leftoversOf(updates), std::vector<std::filesystem::path> { "work-1" });
}
