/*
 * Checks where the version and build number come from: text in a JSON file first, then the value
 * passed in as built, then fixed fallbacks. The first two tests pass an explicit path and built
 * value, so they depend on nothing but their own temporary folder. The last test calls the
 * overloads without arguments and compares them with the build's macros.
 */
#include "app/Design/AppBrand.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

struct Case {
    const char* name;
    const char* bundleInfo; // nullptr: no file
    const char* built;
    const char* expectedVersion;
    const char* expectedBuild;
};

TEST(AppBrandTest, VersionAndBuildComeFromBundleInfoThenTheBuildThenTheFallbacks)
{
    // The first row shows the file winning over a built 1.9.0. With no file, that one built value
    // serves as both version and build number. A value of the wrong type, a missing key,
    // unreadable JSON or blank text counts as absent, so with nothing built the result is 1.2.1
    // and 4.
    const Case cases[] = {
        {"text values", R"({"CFBundleShortVersionString": "2.0.3", "CFBundleVersion": "17"})", "1.9.0", "2.0.3",
         "17"},
        {"no file, built values", nullptr, "1.9.0", "1.9.0", "1.9.0"},
        {"no file, nothing built", nullptr, "", "1.2.1", "4"},
        {"numbers are not text", R"({"CFBundleShortVersionString": 2.5, "CFBundleVersion": 9})", "", "1.2.1",
         "4"},
        {"keys missing", R"({"CFBundleIdentifier": "vexmoor.Orvantis"})", "", "1.2.1", "4"},
        {"broken JSON", R"({"CFBundleShortVersionString": "3.)", "", "1.2.1", "4"},
        {"not an object", R"(["2.0.0"])", "", "1.2.1", "4"},
        {"empty text", R"({"CFBundleShortVersionString": "  ", "CFBundleVersion": ""})", "", "1.2.1", "4"},
    };
    for (const Case& c : cases) {
        // A new folder per case, so the rows without a file cannot pick up one written earlier.
        test::TemporaryFolder folder;
        QString path = QString::fromStdString((folder.path() / "bundle-info.json").string());
        if (c.bundleInfo != nullptr)
            folder.write("bundle-info.json", c.bundleInfo);
        const QString built = QString::fromUtf8(c.built);
        EXPECT_EQ(AppBrand::appVersion(path, built), QString::fromUtf8(c.expectedVersion)) << c.name;
        EXPECT_EQ(AppBrand::buildNumber(path, built), QString::fromUtf8(c.expectedBuild)) << c.name;
    }
}

TEST(AppBrandTest, ValuesAreReadAnewOnEveryUse)
{
    test::TemporaryFolder folder;
    const QString path = QString::fromStdString((folder.path() / "bundle-info.json").string());
    folder.write("bundle-info.json", R"({"CFBundleShortVersionString": "1.3.0"})");
    // The built value is empty, so 1.3.0 can only have come from the file.
    EXPECT_EQ(AppBrand::appVersion(path, {}), QStringLiteral("1.3.0"));
    folder.write("bundle-info.json", R"({"CFBundleShortVersionString": "1.4.0"})");
    // Same path, new content: a value remembered from the first call would still read 1.3.0.
    EXPECT_EQ(AppBrand::appVersion(path, {}), QStringLiteral("1.4.0"));
}

TEST(AppBrandTest, FixedNamesAndTheBuildsOwnValues)
{
    EXPECT_STREQ(AppBrand::appName, "Orvantis");
    EXPECT_STREQ(AppBrand::bundleIdentifier, "vexmoor.Orvantis");
    // Without an application object there is no install folder: the build's values apply.
    EXPECT_EQ(AppBrand::appVersion(), QStringLiteral(ORVANTIS_VERSION));
    EXPECT_EQ(AppBrand::buildNumber(), QStringLiteral(ORVANTIS_BUILD_NUMBER));
    EXPECT_TRUE(AppBrand::websiteURL().isValid());
    EXPECT_EQ(AppBrand::websiteURL().scheme(), QStringLiteral("https"));
}

}
}
