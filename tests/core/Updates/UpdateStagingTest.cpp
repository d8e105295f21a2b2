/*
 * Runs stageAndPrepareMacInstall on real zip files inside a temporary folder. A test fills a
 * ZipWriter, writes it into the work folder and then inspects either the returned variant or the
 * thrown UpdateException. A good bundle ends up under the "staged" folder, and the target path
 * decides between ReadyToSwap and ManualOpen. Two tables fix the border between error kinds: an
 * archive that cannot be unpacked gives extractionFailed, while one that unpacks but holds a wrong
 * bundle gives codeSignatureInvalid.
 */
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvantis;
using namespace orvantis::test;

namespace
{

// The bundle inside the archive has to match this exactly, build number included; messages print
// it as 1.3.0 (7).
const AppVersion offered(1, 3, 0, 7);

// The arguments are pasted into the JSON without escaping, so they must not contain quotes or
// backslashes.
std::string bundleInfo(const std::string& identifier, const std::string& version, const std::string& build)
{
    return "{\"CFBundleIdentifier\": \"" + identifier + "\", \"CFBundleShortVersionString\": \"" + version
        + "\", \"CFBundleVersion\": \"" + build + "\"}";
}

// The prefix must end with a slash, because entry names are made by plain concatenation and a
// trailing slash is what marks a zip entry as a folder. The default identity matches what stage()
// asks for, so a bundle added with defaults passes the checks.
void addBundle(ZipWriter& zip, const std::string& prefix = "Orvantis.app/",
    const std::string& info = bundleInfo("vexmoor.Orvantis", "1.3.0", "7"))
{
    zip.folder(prefix);
    zip.folder(prefix + "bin/");
    // Staging insists on an executable ELF file for this machine, so a real binary is packed here
    // instead of placeholder text.
    zip.file(prefix + "bin/Orvantis", readFile(ORVANTIS_RELAUNCH_STANDIN), 0100755);
    zip.file(prefix + "bundle-info.json", info);
}

class UpdateStaging : public ::testing::Test
{
protected:
    UpdateStaging()
    {
        std::filesystem::create_directories(work());
        std::filesystem::create_directories(folder.path() / "Applications");
    }

    // The depth matters to the hostile archives: a link in staged/Orvantis.app to
    // ../../../../escaped climbs through staged, UUID and work and ends at "escaped" directly in
    // the temporary folder, where the test can look for it.
    std::filesystem::path work() const { return folder.path() / "work" / "UUID"; }
    // The fixture makes the Applications folder but puts no bundle at this path, so the tests work
    // on the name and its parent folder alone.
    std::filesystem::path target() const { return folder.path() / "Applications" / "Orvantis.app"; }

    // The archive name is fixed, so a second call within one test overwrites the first archive and
    // stages again in the same work folder.
    PreparedMacUpdate stage(const ZipWriter& zip, const std::filesystem::path& targetBundle) const
    {
        const auto archive = work() / "Orvantis-1.3.0.zip";
        zip.write(archive);
        return manager.stageAndPrepareMacInstall(archive, targetBundle, "vexmoor.Orvantis", offered);
    }

    // The error staging throws, or a failure when it succeeds.
    UpdateError stagingError(const ZipWriter& zip) const
    {
        try {
            stage(zip, target());
        } catch (const UpdateException& error) {
            return error.error();
        }
        ADD_FAILURE() << "staging succeeded";
        // ADD_FAILURE does not leave the function, so a default error is returned and the caller's
        // own comparisons still run.
        return {};
    }

    TemporaryFolder folder;
    AppUpdateManager manager { UpdateConfig::current({}), AppVersion(1, 2, 1, 4),
        std::make_shared<URLSessionUpdateTransport>() };
};

}

TEST_F(UpdateStaging, ValidBundleIsReadyToSwapIntoAWritableFolder)
{
    ZipWriter zip;
    addBundle(zip);
    zip.file("Orvantis.app/lib/libextra.so.1", "library");
    // A relative link that stays inside the bundle is legitimate. Reading through it later proves
    // it was unpacked as a link: a plain file would hold the text libextra.so.1 instead of
    // "library".
    zip.symlink("Orvantis.app/lib/libextra.so", "libextra.so.1");
    zip.file("Orvantis.app/share/mode-bits", "", 0100777);
    const auto prepared = stage(zip, target());
    const auto staged = work() / "staged";
    // Comparing the whole variant checks the kind of result, the staged bundle, the target and the
    // staging folder at once.
    EXPECT_EQ(prepared,
        PreparedMacUpdate(PreparedMacUpdates::ReadyToSwap { staged / "Orvantis.app", target(), staged }));
    EXPECT_EQ(readFile(staged / "Orvantis.app/lib/libextra.so"), "library");
    struct stat status {
    };
    ASSERT_EQ(::stat((staged / "Orvantis.app/bin/Orvantis").c_str(), &status), 0);
    // The execute bit can only come from the mode stored in the archive, so this fails if
    // unpacking ignores modes.
    EXPECT_NE(status.st_mode & S_IXUSR, 0u);
    // Group and world never get write access from an archive.
    ASSERT_EQ(::stat((staged / "Orvantis.app/share/mode-bits").c_str(), &status), 0);
    // The mask 0022 covers the write bits of group and others. The archive asked for 0777, which
    // has both set; a result such as 0755 passes.
    EXPECT_EQ(status.st_mode & 0022, 0u);
}

TEST_F(UpdateStaging, FindsTheBundle)
{
    struct Case {
        std::function<void(ZipWriter&)> build;
        const char* expected; // relative to "staged"; nullptr: none
    };
    const Case cases[] = {
        { [](ZipWriter& z) {
             // Both bundles are valid and Another.app comes first in the archive and in the
             // alphabet, so this row passes only if the expected name is preferred over the first
             // match.
             addBundle(z, "Another.app/");
             addBundle(z);
         },
            "Orvantis.app" },
        { [](ZipWriter& z) { addBundle(z, "Renamed.app/"); }, "Renamed.app" },
        { [](ZipWriter& z) { addBundle(z, "Release 1.3/Orvantis.app/"); }, "Release 1.3/Orvantis.app" },
        { [](ZipWriter& z) {
             // The bundle is complete apart from its leading dot, so the row shows that hidden
             // folders do not count as candidates.
             addBundle(z, ".Hidden.app/");
             z.file("README", "no bundle here");
         },
            nullptr },
    };
    for (const auto& c : cases) {
        ZipWriter zip;
        c.build(zip);
        if (c.expected == nullptr) {
            EXPECT_EQ(stagingError(zip), UpdateError::extractionFailed("Orvantis.app not found in archive"));
            continue;
        }
        const auto prepared = stage(zip, target());
        // This must be an ASSERT, since std::get below throws when the variant holds another
        // alternative.
        ASSERT_TRUE(std::holds_alternative<PreparedMacUpdates::ReadyToSwap>(prepared)) << c.expected;
        EXPECT_EQ(
            std::get<PreparedMacUpdates::ReadyToSwap>(prepared).stagedAppURL, work() / "staged" / c.expected);
    }
}

TEST_F(UpdateStaging, BundleChecksStandInForTheCodeSignature)
{
    struct Case {
        const char* what;
        std::function<void(ZipWriter&)> build;
        const char* reason; // a part of the reason
    };
    const Case cases[] = {
        { "other identifier",
            [](ZipWriter& z) { addBundle(z, "Orvantis.app/", bundleInfo("vexmoor.Other", "1.3.0", "7")); },
            "CFBundleIdentifier mismatch" },
        { "no identity file",
            [](ZipWriter& z) {
                // The bundle is built by hand because addBundle always writes bundle-info.json. A
                // missing file, an unreadable one and a foreign identifier share one reason.
                z.folder("Orvantis.app/");
                z.file("Orvantis.app/bin/Orvantis", readFile(ORVANTIS_RELAUNCH_STANDIN), 0100755);
            },
            "CFBundleIdentifier mismatch" },
        { "identity file not JSON", [](ZipWriter& z) { addBundle(z, "Orvantis.app/", "CFBundleIdentifier"); },
            "CFBundleIdentifier mismatch" },
        { "older version",
            [](ZipWriter& z) { addBundle(z, "Orvantis.app/", bundleInfo("vexmoor.Orvantis", "1.2.0", "7")); },
            "bundle version 1.2.0 (7) differs from the offered 1.3.0 (7)" },
        { "other build",
            [](ZipWriter& z) { addBundle(z, "Orvantis.app/", bundleInfo("vexmoor.Orvantis", "1.3.0", "6")); },
            "differs from the offered" },
        { "script as executable",
            [](ZipWriter& z) {
                // The identity and the execute bit are both right, so only the check of the file's
                // contents can refuse this bundle.
                z.file("Orvantis.app/bin/Orvantis", "#!/bin/sh\necho hi\n", 0100755);
                z.file("Orvantis.app/bundle-info.json", bundleInfo("vexmoor.Orvantis", "1.3.0", "7"));
            },
            "bin/Orvantis is not an executable ELF file for this machine" },
        { "executable bit missing",
            [](ZipWriter& z) {
                // The same binary as in a good bundle, with mode 0644 in place of 0755, so the
                // missing execute bit is the only difference.
                z.file("Orvantis.app/bin/Orvantis", readFile(ORVANTIS_RELAUNCH_STANDIN), 0100644);
                z.file("Orvantis.app/bundle-info.json", bundleInfo("vexmoor.Orvantis", "1.3.0", "7"));
            },
            "not an executable ELF" },
        { "link to a sibling bundle",
            [](ZipWriter& z) {
                // The link resolves to staged/Other.app/bin, which is still inside the unpacked
                // archive. Extraction therefore lets it pass, and the later bundle check has to
                // reject it for leaving Orvantis.app.
                addBundle(z);
                addBundle(z, "Other.app/");
                z.symlink("Orvantis.app/lib", "../Other.app/bin");
            },
            "symbolic link lib points outside the bundle" },
    };
    for (const auto& c : cases) {
        ZipWriter zip;
        c.build(zip);
        const auto error = stagingError(zip);
        EXPECT_EQ(error.kind, UpdateError::Kind::codeSignatureInvalid)
            << c.what << ": " << error.errorDescription();
        EXPECT_NE(error.text.find(c.reason), std::string::npos) << c.what << ": " << error.text;
    }
}

TEST_F(UpdateStaging, HostileArchivesAreRefusedWithoutWritingOutside)
{
    struct Case {
        const char* what;
        std::function<void(ZipWriter&)> build;
        const char* reason;
    };
    // The rows add their entries to an archive that already holds a valid bundle, so a refusal
    // comes from the added entry. The last row is different: its file is replaced after writing.
    const Case cases[] = {
        { "dot-dot name", [](ZipWriter& z) { z.file("../escaped", "x"); }, "has a '..' component" },
        { "dot-dot inside", [](ZipWriter& z) { z.file("Orvantis.app/../../escaped", "x"); },
            "has a '..' component" },
        { "absolute name", [this](ZipWriter& z) { z.file((folder.path() / "escaped").string(), "x"); },
            "has an absolute name" },
        { "link to /etc/passwd", [](ZipWriter& z) { z.symlink("Orvantis.app/passwd", "/etc/passwd"); },
            "points to the absolute path /etc/passwd" },
        { "relative link out", [](ZipWriter& z) { z.symlink("Orvantis.app/up", "../../../../escaped"); },
            "points outside the archive" },
        { "write through a link",
            [](ZipWriter& z) {
                // addBundle has already created bin, so following the link would write
                // Orvantis.app/bin/escaped, one of the places looked at after the attempt.
                z.symlink("Orvantis.app/lib", "bin");
                z.file("Orvantis.app/lib/escaped", "x");
            },
            "entry 'Orvantis.app/lib/escaped'" },
        { "link chain",
            [](ZipWriter& z) {
                // Read as text, Contents/a/../.. is just Orvantis.app. On disk, a leads to
                // Orvantis.app, the next step up is staged and the one after that is the work
                // folder. The check must therefore resolve links instead of only tidying the path.
                z.folder("Orvantis.app/Contents/");
                z.symlink("Orvantis.app/Contents/a", "..");
                z.symlink("Orvantis.app/Contents/b", "a/../..");
            },
            "symbolic link 'Orvantis.app/Contents/b' leads outside the archive" },
        { "setuid file", [](ZipWriter& z) { z.file("Orvantis.app/bin/helper", "x", 0104755); },
            "is setuid or setgid" },
        { "setgid folder",
            [](ZipWriter& z) {
                // add() is used because folder() fixes the mode at 040755; here 02000, the setgid
                // bit, is set as well.
                z.add({ "Orvantis.app/share/", "", 042755, {} });
            },
            "is setuid or setgid" },
        { "fifo",
            [](ZipWriter& z) {
                // The file type sits in the high bits of the mode: 010000 is a fifo, and 060000 in
                // the next row is a block device.
                z.add({ "Orvantis.app/pipe", "", 010644, {} });
            },
            "is not a regular file, folder or symbolic link" },
        { "device",
            [](ZipWriter& z) {
                z.add({ "Orvantis.app/disk", "", 060644, {} });
            },
            "is not a regular file, folder or symbolic link" },
        { "huge declared entry",
            [](ZipWriter& z) {
                // The entry stores 5 bytes but declares 0xFFFFFFF0, which is the 4294967280
                // expected in the message.
                z.add({ "Orvantis.app/huge", "small", 0100644, 0xFFFFFFF0u });
            },
            "declares 4294967280 bytes" },
        { "same name twice",
            [](ZipWriter& z) {
                // The two names differ as strings but mean the same path, so duplicates have to be
                // found after the names are normalised.
                z.file("Orvantis.app/x", "1");
                z.file("Orvantis.app/./x", "2");
            },
            "appears twice" },
        { "not a zip", [](ZipWriter&) {}, "" },
    };
    for (const auto& c : cases) {
        ZipWriter zip;
        addBundle(zip);
        c.build(zip);
        const auto archive = work() / "Orvantis-1.3.0.zip";
        zip.write(archive);
        // The row is recognised by its label, so renaming the label in the table would leave a
        // valid archive here and fail the test.
        if (std::string_view(c.what) == "not a zip") {
            writeFile(archive, "PK but not really a zip archive");
        }
        try {
            manager.stageAndPrepareMacInstall(archive, target(), "vexmoor.Orvantis", offered);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const UpdateException& error) {
            EXPECT_EQ(error.error().kind, UpdateError::Kind::extractionFailed)
                << c.what << ": " << error.what();
            EXPECT_NE(error.error().text.find(c.reason), std::string::npos)
                << c.what << ": " << error.error().text;
            EXPECT_FALSE(error.error().text.empty()) << c.what;
        }
        // These are the spots where the entries above would land if followed blindly;
        // "../escaped", for example, leads from staged to work()/escaped. symlink_status looks at
        // the path itself, so even a dangling link left there counts as written.
        for (const auto& place : { folder.path() / "escaped", folder.path() / "work" / "escaped",
                 work() / "escaped", work() / "staged" / "Orvantis.app" / "bin" / "escaped" }) {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(place)))
                << c.what << ": " << place;
        }
        // What was unpacked stays inside the work folder, as with any failed staging.
        EXPECT_TRUE(std::filesystem::exists(work() / "staged")) << c.what;
    }
}

TEST_F(UpdateStaging, SecondStagingStartsFromAnEmptyFolder)
{
    ZipWriter zip;
    addBundle(zip);
    stage(zip, target());
    // This file is not in the archive, so it can vanish only if the folder is cleared before the
    // second unpacking.
    writeFile(work() / "staged" / "leftover", "old");
    stage(zip, target());
    EXPECT_FALSE(std::filesystem::exists(work() / "staged" / "leftover"));
}

TEST_F(UpdateStaging, ManualOpenWhenTheTargetCannotBeReplacedInPlace)
{
    ZipWriter zip;
    addBundle(zip);
    // The parent folder is writable here, so the name alone rules out a swap: this one lacks the
    // .app suffix, and the next has it in capitals, which must not count. The bundle is staged all
    // the same.
    const auto notABundle = stage(zip, folder.path() / "Applications" / "Orvantis");
    EXPECT_EQ(
        notABundle, PreparedMacUpdate(PreparedMacUpdates::ManualOpen { work() / "staged" / "Orvantis.app" }));
    const auto upperCase = stage(zip, folder.path() / "Applications" / "Orvantis.APP");
    EXPECT_TRUE(std::holds_alternative<PreparedMacUpdates::ManualOpen>(upperCase));
}

TEST_F(UpdateStaging, ManualOpenWhenTheFolderIsNotWritableByAnUnprivilegedUser)
{
    ZipWriter zip;
    addBundle(zip);
    const auto archive = work() / "Orvantis-1.3.0.zip";
    zip.write(archive);
    // Root may write anywhere, so the check runs as "nobody" in a child: the work folder is its own,
    // the folder holding the target is root's and read-only to others.
    constexpr uid_t nobody = 65534;
    // Others need the execute bit on the temporary folder, or the child could not reach the work
    // folder below it as nobody.
    std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
    // Mode 0555 also takes the write bit from the owner, so the test holds when run by an ordinary
    // user, who skips the change of user below.
    std::filesystem::permissions(folder.path() / "Applications", std::filesystem::perms(0555));
    for (const auto& path : { folder.path() / "work", work() }) {
        // For an ordinary user the first operand is true and chown is never called; for root the
        // expression is true only if chown succeeds.
        ASSERT_EQ(::geteuid() != 0 || ::chown(path.c_str(), nobody, nobody) == 0, true);
    }
    ASSERT_EQ(::geteuid() != 0 || ::chown(archive.c_str(), nobody, nobody) == 0, true);
    // Root rights given up with setuid cannot be regained, so the drop happens in a child and the
    // test process keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order is fixed: groups first, then the group id, then the user id. After setuid the
        // process would no longer be allowed to change its groups.
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
            ::_exit(3);
        }
        try {
            // Each path of the child ends in _exit, which runs no destructors or exit handlers.
            // Otherwise the child would return into the test runner and tear down the fixture that
            // the parent still uses.
            const auto prepared
                = manager.stageAndPrepareMacInstall(archive, target(), "vexmoor.Orvantis", offered);
            ::_exit(std::holds_alternative<PreparedMacUpdates::ManualOpen>(prepared) ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Write access is restored before the remaining assertions, which may leave the test early, so
    // that the temporary folder can be emptied afterwards.
    std::filesystem::permissions(folder.path() / "Applications", std::filesystem::perms(0755));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: readyToSwap, 2: staging threw, 3: cannot drop privileges";
}
