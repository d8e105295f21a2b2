/*
 * Runs update checks against a local feed server and compares the offer or the error that comes
 * back. A test writes a manifest into the fixture's folder, the server hands it out under /files/,
 * and a real transport fetches it for an installed 1.2.1 build 4 on linux-x86_64. Cases that need
 * another peer set up their own: a closed port, a silent socket, a server with an untrusted
 * certificate.
 */
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <chrono>
#include <future>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvantis;
using namespace orvantis::test;

namespace
{

UpdatePlatformAsset asset(std::string version, std::int64_t build)
{
    return { std::move(version), build, "https://updates.example/Orvantis.zip", std::nullopt,
        std::string(64, 'a'), 1000, std::nullopt, std::nullopt };
}

// The defaults are far above the installed version, so an offer wrongly taken from the top level
// would show up as 9.9.9. The macOS entry with 99.0 does the same for a mix-up of platforms.
UpdateManifest manifestWith(
    const UpdatePlatformAsset& linuxAsset, std::string latest = "9.9.9", std::int64_t build = 99)
{
    UpdateManifest manifest;
    manifest.schemaVersion = 1;
    manifest.latestVersion = std::move(latest);
    manifest.buildNumber = build;
    manifest.releaseNotesEN = "English notes";
    manifest.publishedAt = "2026-12-01";
    manifest.platforms.emplace("linux-x86_64", linuxAsset);
    manifest.platforms.emplace("macos-arm64", asset("99.0", 1));
    return manifest;
}

class UpdateCheck : public ::testing::Test
{
protected:
    UpdateCheck()
        : server(folder.path())
    {
    }

    AppUpdateManager manager(const std::string& feed) const
    {
        const auto url = UpdateURL::parse(feed);
        EXPECT_TRUE(url) << feed;
        return AppUpdateManager(UpdateConfig(*url, "linux-x86_64", std::nullopt, 43200),
            AppVersion(1, 2, 1, 4), std::make_shared<URLSessionUpdateTransport>());
    }

    // Replaces the manifest file before each request, so one server can serve case after case. The
    // outer expected holds a failure; the inner optional is empty when there is nothing to offer.
    std::expected<std::optional<AvailableUpdate>, UpdateError> check(const UpdateManifest& manifest,
        const std::optional<std::string>& skipped = std::nullopt, bool ignoreSkipped = false) const
    {
        folder.write("manifest.json", encodeUpdateManifest(manifest));
        return manager(server.url("/files/manifest.json")).checkForUpdates(skipped, ignoreSkipped);
    }

    // Must be declared before the server, which is built from its path: members are constructed in
    // this order and destroyed in reverse, so the folder outlives the server.
    TemporaryFolder folder;
    FeedServer server;
};

}

TEST_F(UpdateCheck, OffersOnlyANewerVersionForThisPlatform)
{
    struct Case {
        UpdateManifest manifest;
        std::optional<AppVersion> offered;
    };
    UpdateManifest otherPlatformsOnly = manifestWith(asset("5.0", 1));
    otherPlatformsOnly.platforms.erase("linux-x86_64");
    // Against the installed 1.2.1 build 4, the same version with build 5 is newer, while 1.2.0 is
    // older even with build 9. An empty asset version or a build of 0 is filled from the top
    // level, so "v1.3.0-rc.1" with 0 becomes 1.3.0 build 31, without its leading v and its suffix.
    // Without a Linux entry nothing is offered, though the top level says 9.9.9.
    const Case cases[] = {
        { manifestWith(asset("1.2.1", 5)), AppVersion(1, 2, 1, 5) },
        { manifestWith(asset("1.2.1", 0), "1.2.1", 0), std::nullopt },
        { manifestWith(asset("1.2.0", 9)), std::nullopt },
        { manifestWith(asset("1.2.1", 4)), std::nullopt },
        { manifestWith(asset("", 0), "2.0", 31), AppVersion(2, 0, 0, 31) },
        { manifestWith(asset("v1.3.0-rc.1", 0), "2.0", 31), AppVersion(1, 3, 0, 31) },
        { otherPlatformsOnly, std::nullopt },
    };
    for (const auto& c : cases) {
        const auto result = check(c.manifest);
        ASSERT_TRUE(result) << result.error().errorDescription();
        ASSERT_EQ(result->has_value(), c.offered.has_value()) << encodeUpdateManifest(c.manifest);
        if (c.offered) {
            EXPECT_EQ((*result)->version, *c.offered);
        }
    }
    const auto offer = check(manifestWith(asset("1.3.0", 7)));
    ASSERT_TRUE(offer && *offer);
    EXPECT_EQ((*offer)->asset, asset("1.3.0", 7));
    EXPECT_EQ((*offer)->publishedAt, "2026-12-01");
    EXPECT_EQ((*offer)->releaseNotesEN, "English notes");
    // The manifest has English notes only, and these stand in for the Polish ones.
    EXPECT_EQ((*offer)->releaseNotesPL, "English notes");
}

TEST_F(UpdateCheck, SkippedVersionSuppressesUnlessIgnored)
{
    const auto manifest = manifestWith(asset("1.3.0", 7));
    struct Case {
        const char* skipped;
        bool ignoreSkipped;
        bool offered;
    };
    // 1.3.0 build 7 is on offer. A skipped version without a build covers it, and one with a build
    // must name 7. "1.3" is not taken as 1.3.0, and blank text skips nothing.
    const Case cases[] = {
        { " 1.3.0 \n", false, false },
        { "1.3.0 (7)", false, false },
        { "1.3", false, true },
        { "1.3.0 (8)", false, true },
        { "   ", false, true },
        { "1.3.0", true, true },
    };
    for (const auto& c : cases) {
        const auto result = check(manifest, std::string(c.skipped), c.ignoreSkipped);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->has_value(), c.offered) << '"' << c.skipped << '"';
    }
}

TEST_F(UpdateCheck, FailuresCarryTheirError)
{
    const auto word = check(manifestWith(asset("banana", 3)));
    EXPECT_EQ(word, std::unexpected(UpdateError::invalidManifest("Unparseable version 'banana'")));

    folder.write("broken.json", "{\"schema_version\": 1,");
    const auto broken = manager(server.url("/files/broken.json")).checkForUpdates(std::nullopt, false);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, UpdateError::Kind::invalidManifest);

    for (int status : { 404, 500 }) {
        const auto answer
            = manager(server.url("/status/" + std::to_string(status))).checkForUpdates(std::nullopt, true);
        EXPECT_EQ(answer, std::unexpected(UpdateError::serverError(status)));
    }

    // Plain http to another host is refused before any request (198.51.100.1 would never answer).
    const auto insecure
        = manager("http://198.51.100.1:38299/updates/manifest.json").checkForUpdates(std::nullopt, true);
    EXPECT_EQ(insecure,
        std::unexpected(UpdateError::insecureURL("http://198.51.100.1:38299/updates/manifest.json")));

    // A redirect may not lead to plain http, even on this machine.
    const auto redirected
        = manager(server.url("/redirect/files/manifest.json")).checkForUpdates(std::nullopt, true);
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error().kind, UpdateError::Kind::networkError);
    // The kind is shared with other network failures, so the text shows that the redirect rule was
    // the cause.
    EXPECT_NE(redirected.error().text.find("only https"), std::string::npos) << redirected.error().text;
}

TEST_F(UpdateCheck, OversizedFeedAndRefusedConnectionAreNetworkErrorsAndTheAgentIsNamed)
{
    // Ten bytes over the limit. Spaces alone are not JSON either, so a networkError shows that the
    // size stopped it before parsing.
    folder.write("huge.json", std::string(URLSessionUpdateTransport::maximumFeedBytes + 10, ' '));
    const auto huge = manager(server.url("/files/huge.json")).checkForUpdates(std::nullopt, true);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, UpdateError::Kind::networkError);
    EXPECT_NE(huge.error().text.find("larger than"), std::string::npos);

    std::string closedFeed;
    {
        FeedServer other(folder.path());
        // The address is kept past the scope, to be tried again once its server is gone.
        closedFeed = other.url("/files/manifest.json");
        EXPECT_EQ(URLSessionUpdateTransport().fetchData(*UpdateURL::parse(other.url("/agent"))).body,
            "Orvantis-Updater/1.0");
    }
    const auto refused = manager(closedFeed).checkForUpdates(std::nullopt, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, UpdateError::Kind::networkError);
}

TEST_F(UpdateCheck, AStopRequestEndsACheckWhosePeerNeverAnswers)
{
    // Listening but never served: the kernel accepts the connection and no byte ever comes back.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // address has port 0 here, so the kernel picks a free one; getsockname below reads it back.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const AppUpdateManager silent = manager(fmt::format("http://127.0.0.1:{}/manifest.json", ntohs(address.sin_port)));

    std::stop_source stop;
    // The check blocks, so it runs on its own thread. It uses silent and stop by reference; both
    // are declared before the future, whose destructor waits for the thread, so they outlive it.
    auto check = std::async(std::launch::async, [&] { return silent.checkForUpdates(std::nullopt, true, stop.get_token()); });
    // Still waiting after 300 ms: the check has not failed by itself, so the stop is what ends it.
    EXPECT_EQ(check.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    stop.request_stop();
    // Far below the 15 s idle time-out that would end it otherwise.
    ASSERT_EQ(check.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto outcome = check.get();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, UpdateError::Kind::networkError);
    ::close(listener);
}

TEST_F(UpdateCheck, UntrustedCertificateIsANetworkError)
{
    const auto cert = folder.path() / "cert.pem";
    const auto key = folder.path() / "key.pem";
    ASSERT_EQ(
        runProgram({ "openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" })
            .exitCode,
        0);
    // The manifest is valid and newer, so accepting the certificate would produce an offer and not
    // an error.
    folder.write("manifest.json", encodeUpdateManifest(manifestWith(asset("1.3.0", 7))));
    FeedServer tls(folder.path(), cert, key);
    const auto result = manager(tls.url("/files/manifest.json")).checkForUpdates(std::nullopt, true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateError::Kind::networkError);
    EXPECT_FALSE(result.error().text.empty());
}
