/*
 * Checks how the data folder is chosen from an environment passed in as plain values: the XDG data
 * folder, then the home folder, then the runtime folder, and at last a private folder under the
 * temporary one. The tests work inside a temporary root and compare both the returned path and the
 * permissions on disk. One test sets the real environment variable instead, to cover the call
 * without arguments.
 */
#include "core/Services/DataFolder.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvantis;

namespace {

// Gives the permission bits including set-id and sticky, so an unexpected extra bit fails a
// comparison too. A path that cannot be read gives 0, which matches none of the modes expected
// here.
unsigned mode(const std::filesystem::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

}

TEST(DataFolder, PicksTheFirstUsableCandidateAndMakesItPrivate)
{
    test::TemporaryFolder root;
    const auto base = root.path();
    // A regular file where a folder should go makes that candidate unusable, even for root.
    const auto blocked = root.write("blocked", "not a folder");
    struct Case {
        const char* what;
        DataFolderEnvironment environment;
        std::filesystem::path expected;
    };
    // The cases share one root and run in order, so a later case uses names such as home2 and run2
    // to avoid finding a folder that an earlier one has already made.
    const Case cases[] = {
        { "XDG_DATA_HOME first", { (base / "xdg").string(), (base / "home").string(), (base / "run").string(), base },
            base / "xdg" / "Orvantis" },
        { "a relative XDG_DATA_HOME is ignored", { "relative/data", (base / "home").string(), std::nullopt, base },
            base / "home" / ".local" / "share" / "Orvantis" },
        { "home without XDG_DATA_HOME", { std::nullopt, (base / "home2").string(), std::nullopt, base },
            base / "home2" / ".local" / "share" / "Orvantis" },
        { "an unusable home falls to the runtime folder",
            { (blocked / "xdg").string(), blocked.string(), (base / "run").string(), base }, base / "run" / "Orvantis" },
        { "no home", { std::nullopt, std::nullopt, (base / "run2").string(), base }, base / "run2" / "Orvantis" },
    };
    for (const auto& c : cases) {
        const auto folder = orvantisDataFolder(c.environment);
        ASSERT_TRUE(folder.has_value()) << c.what << ": " << folder.error();
        EXPECT_EQ(*folder, c.expected) << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(*folder)) << c.what;
        EXPECT_EQ(mode(*folder), 0700u) << c.what;
    }
    // Missing parents are private too.
    EXPECT_EQ(mode(base / "home2" / ".local"), 0700u);
    EXPECT_EQ(mode(base / "home2" / ".local" / "share"), 0700u);

    // An existing folder is used as it is.
    std::filesystem::create_directories(base / "shared" / "Orvantis");
    // 0750 differs from the 0700 given to new folders, so a reset of the permissions would show.
    std::filesystem::permissions(base / "shared" / "Orvantis", std::filesystem::perms(0750));
    EXPECT_EQ(orvantisDataFolder({ (base / "shared").string(), std::nullopt, std::nullopt, base }).value(),
        base / "shared" / "Orvantis");
    EXPECT_EQ(mode(base / "shared" / "Orvantis"), 0750u);
}

TEST(DataFolder, WithoutHomeOrRuntimeFolderAPrivateTemporaryFolderIsMadeOnce)
{
    test::TemporaryFolder root;
    const DataFolderEnvironment bare { std::nullopt, std::nullopt, std::nullopt, root.path() };
    const auto first = orvantisDataFolder(bare);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->parent_path(), root.path());
    EXPECT_TRUE(first->filename().string().starts_with("Orvantis-"));
    // The placeholder suffix must have been replaced by a generated one.
    EXPECT_NE(first->filename(), "Orvantis-XXXXXX");
    EXPECT_EQ(mode(*first), 0700u);
    // A second call with the same environment has to return the first folder; making another would
    // give a different path.
    EXPECT_EQ(orvantisDataFolder(bare).value(), *first);

    // With a temporary folder that does not exist there is no candidate left, and the result
    // carries an error text.
    const DataFolderEnvironment nothing { std::nullopt, std::nullopt, std::nullopt, root.path() / "missing" };
    const auto none = orvantisDataFolder(nothing);
    ASSERT_FALSE(none.has_value());
    EXPECT_FALSE(none.error().empty());
}

TEST(DataFolder, CurrentEnvironmentIsRead)
{
    test::TemporaryFolder root;
    // Must be in place before the call below, which reads the process environment.
    const test::ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", root.path().string());
    const auto folder = orvantisDataFolder();
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(*folder, root.path() / "Orvantis");
}
