/*
 * Carries one real bundle through the update steps in the order an application needs them.
 * checkForUpdates gives the update that downloadAndVerify takes, the archive it returns goes to
 * stageAndPrepareMacInstall, and the paths from there go to launchAtomicSwapHelper. Version,
 * digest, size and signature are all derived from the packed bundle, so a step that disagrees with
 * another stops the test.
 */
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orvantis;
using namespace orvantis::test;
using namespace std::chrono_literals;

// The whole path: the project's own bundle, zipped, digested and signed by the command-line tools,
// offered by a local feed, then checked, downloaded, verified, staged and swapped in for real.
TEST(UpdateEndToEnd, ProjectBundleTravelsFromFeedToRelaunch)
{
    ScopedCacheFolder cache;
    TemporaryFolder folder;
    const std::string cmake = ORVANTIS_CMAKE_COMMAND;

    // The bundle as `cmake --install` makes it; the stand-in plays the application executable.
    const auto package = folder.path() / "package";
    const auto bundle = package / "Orvantis.app";
    ASSERT_EQ(
        runProgram({ cmake, "--install", ORVANTIS_BINARY_DIR, "--prefix", bundle.string() }).exitCode, 0);
    std::filesystem::create_directories(bundle / "bin");
    std::filesystem::copy_file(ORVANTIS_RELAUNCH_STANDIN, bundle / "bin" / "Orvantis",
        std::filesystem::copy_options::overwrite_existing);
    const auto info = nlohmann::json::parse(readFile(bundle / "bundle-info.json"));
    ASSERT_EQ(info.at("CFBundleIdentifier"), "vexmoor.Orvantis");
    // The build number is stored as text in the JSON, so it is converted before it goes to parse()
    // as a separate argument.
    const auto offered = AppVersion::parse(info.at("CFBundleShortVersionString").get<std::string>(),
        std::stoll(info.at("CFBundleVersion").get<std::string>()));
    ASSERT_TRUE(offered);

    const auto feedFolder = folder.path() / "feed";
    std::filesystem::create_directories(feedFolder);
    const auto zip = feedFolder / ("Orvantis-" + offered->shortString() + ".zip");
    // The archiver runs inside the package folder so that the entries start with "Orvantis.app"
    // and not with the temporary path.
    ASSERT_EQ(runProgram({ cmake, "-E", "chdir", package.string(), cmake, "-E", "tar", "cf", zip.string(),
                             "--format=zip", "Orvantis.app" })
                  .exitCode,
        0);
    const Ed25519TestKey key(folder.path() / "key");
    // The server has to exist before the manifest is written, because the archive URL in the
    // manifest comes from it.
    FeedServer server(feedFolder);

    UpdateManifest manifest;
    manifest.schemaVersion = 1;
    manifest.latestVersion = offered->shortString();
    manifest.buildNumber = offered->buildNumber;
    manifest.releaseNotesPL = "Nowa wersja";
    manifest.platforms.emplace(UpdateConfig::defaultPlatformKey(),
        UpdatePlatformAsset { offered->shortString(), offered->buildNumber,
            server.url("/files/" + zip.filename().string()), std::nullopt, opensslSha256(zip),
            static_cast<std::int64_t>(std::filesystem::file_size(zip)), key.signBase64(zip), std::nullopt });
    writeFile(feedFolder / "manifest.json", encodeUpdateManifest(manifest));

    const auto config
        = UpdateConfig::current({ { "ORVANTIS_UPDATE_FEED_URL", server.url("/files/manifest.json") },
            { "ORVANTIS_UPDATE_ED25519_PUBKEY", key.publicKeyBase64() } });
    // The running version is given as 1.0.0 (1), so the project's own version must be higher for
    // the check to offer it.
    const AppUpdateManager manager(
        config, AppVersion(1, 0, 0, 1), std::make_shared<URLSessionUpdateTransport>());

    const auto check = manager.checkForUpdates(std::nullopt, false);
    // The outer result tells whether the check worked and the inner one whether there is an
    // update; both are asserted before the double dereference below.
    ASSERT_TRUE(check) << check.error().errorDescription();
    ASSERT_TRUE(check->has_value());
    const AvailableUpdate update = **check;
    EXPECT_EQ(update.version, *offered);
    // The manifest sets only the Polish notes, so the English field must fall back to them.
    EXPECT_EQ(update.releaseNotesEN, "Nowa wersja");

    std::int64_t lastReport = 0;
    const auto archive
        = manager.downloadAndVerify(update, [&](std::int64_t got, std::int64_t) { lastReport = got; });
    EXPECT_EQ(lastReport, static_cast<std::int64_t>(std::filesystem::file_size(zip)));

    const auto applications = folder.path() / "Applications";
    const auto installed = applications / "Orvantis.app";
    std::filesystem::create_directories(installed / "bin");
    // The old text differs from the real file, which lets the comparison at the end prove that the
    // bundle was replaced.
    writeFile(installed / "bundle-info.json", "old");
    const auto prepared
        = manager.stageAndPrepareMacInstall(archive, installed, "vexmoor.Orvantis", update.version);
    // std::get throws on any other alternative, so the kind is asserted first. The reference taken
    // next points into prepared, which has to outlive it.
    ASSERT_TRUE(std::holds_alternative<PreparedMacUpdates::ReadyToSwap>(prepared));
    const auto& swap = std::get<PreparedMacUpdates::ReadyToSwap>(prepared);

    // This child plays the running application. It must be killed and also reaped below, since a
    // zombie would still hold the pid the script is watching.
    const pid_t application = ::fork();
    if (application == 0) {
        for (;;) {
            ::pause();
        }
    }
    manager.launchAtomicSwapHelper(swap.stagedAppURL, swap.targetBundleURL, swap.stagingRoot, application);
    // Gives the script time to start while the application is still alive, so that it has
    // something to wait for.
    std::this_thread::sleep_for(300ms);
    ::kill(application, SIGTERM);
    ::waitpid(application, nullptr, 0);

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(applications / "relaunched.txt"); }));
    EXPECT_EQ(readFile(applications / "relaunched.txt"), (installed / "bin" / "Orvantis").string() + "\n");
    EXPECT_EQ(readFile(installed / "bundle-info.json"), readFile(bundle / "bundle-info.json"));
    EXPECT_FALSE(std::filesystem::exists(swap.stagingRoot));
    int status = 0;
    // The application was reaped above, so the status collected here is taken as the script's, and
    // it must be a normal exit with code 0.
    ASSERT_TRUE(eventually([&] { return ::waitpid(-1, &status, WNOHANG) > 0; }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
