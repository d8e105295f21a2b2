/*
 * Downloads an update archive from a local feed server and checks the progress reports, the stored
 * file, the refusals and the work folders. The fixture writes one archive; manager() builds a
 * manager for a feed and offer() describes the archive as an available update, and the tests vary
 * these before calling downloadAndVerify. An accepted download leaves its own work folder below
 * the updates root, while a refused one must leave none. The cache folder belongs to the test, so
 * workFolders() counts only what its own downloads left.
 */
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"
#include "core/Updates/UpdateWorkFolder.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvantis;
using namespace orvantis::test;

namespace
{

using Report = std::pair<std::int64_t, std::int64_t>;

// Work folders go below a private cache folder of the test's own, so leftovers can be counted.
class UpdateDownload : public ::testing::Test
{
protected:
    // Members are built in declaration order, so peerFolder must stay declared above server and
    // key, which both take its path here.
    UpdateDownload()
        : server(peerFolder.path())
        , key(peerFolder.path() / "key")
    {
        // 100000 bytes are one full buffer of 65536 and a rest of 34464, so a download crosses a
        // buffer border exactly once.
        archiveBytes.resize(100000);
        for (std::size_t i = 0; i < archiveBytes.size(); ++i) {
            // 7 shares no factor with 256, so all 256 byte values occur before the pattern
            // repeats; at i = 37 the value is 259 % 256 = 3.
            archiveBytes[i] = static_cast<char>(i * 7 % 256);
        }
        archive = peerFolder.write("payload.zip", archiveBytes);
    }

    // An empty feed selects the test server's own http manifest. The parsed URL is dereferenced
    // unchecked, so a feed passed here must be one that UpdateURL::parse accepts.
    AppUpdateManager manager(
        std::optional<std::string> publicKey = std::nullopt, const std::string& feed = "") const
    {
        const auto url = UpdateURL::parse(feed.empty() ? server.url("/files/manifest.json") : feed);
        return AppUpdateManager(UpdateConfig(*url, "linux-x86_64", std::move(publicKey), 43200),
            AppVersion(1, 2, 1, 4), std::make_shared<URLSessionUpdateTransport>());
    }

    // Digest and size always describe the archive on disk, whatever the path serves, so a path
    // that delivers other bytes no longer matches its offer. The offered 1.3.0 (7) is newer than
    // the 1.2.1 (4) that manager() claims to run, and it is unsigned until a test adds a
    // signature.
    AvailableUpdate offer(const std::string& path) const
    {
        UpdatePlatformAsset asset { "1.3.0", 7, server.url(path), std::nullopt, opensslSha256(archive),
            static_cast<std::int64_t>(archiveBytes.size()), std::nullopt, std::nullopt };
        return AvailableUpdate { AppVersion(1, 3, 0, 7), std::nullopt, "", "", asset };
    }

    std::vector<std::filesystem::path> workFolders() const
    {
        std::vector<std::filesystem::path> found;
        const auto root = cache.updatesRoot();
        // The root does not exist before a download has made it, and directory_iterator would
        // throw on a missing folder, so that state counts as no work folders.
        if (std::filesystem::exists(root)) {
            for (const auto& entry : std::filesystem::directory_iterator(root)) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    ScopedCacheFolder cache;
    TemporaryFolder peerFolder;
    FeedServer server;
    Ed25519TestKey key;
    std::string archiveBytes;
    std::filesystem::path archive;
};

}

TEST_F(UpdateDownload, KnownLengthReportsOncePerBufferAndAtTheEnd)
{
    std::vector<Report> reports;
    const auto path = manager().downloadAndVerify(offer("/files/payload.zip"),
        [&](std::int64_t got, std::int64_t total) { reports.emplace_back(got, total); });
    // The first report follows the full buffer and the second brings the count to the total;
    // reaching the end must not add a third, repeated report.
    EXPECT_EQ(reports, (std::vector<Report> { { 65536, 100000 }, { 100000, 100000 } }));
    EXPECT_EQ(readFile(path), archiveBytes);
    EXPECT_EQ(path.filename(), "payload.zip");
    ASSERT_EQ(workFolders().size(), 1u);
    EXPECT_EQ(path.parent_path(), workFolders().front());
    struct stat status {
    };
    // Two steps up from the archive lead past its work folder to the updates root. The mask 0777
    // removes the file type bits, so only the permissions are compared.
    ASSERT_EQ(::stat(path.parent_path().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(UpdateDownload, UnknownLengthReportsZeroTotalsThenTheCount)
{
    std::vector<Report> reports;
    manager().downloadAndVerify(offer("/nolength/payload.zip"),
        [&](std::int64_t got, std::int64_t total) { reports.emplace_back(got, total); });
    // Without a length the total stays 0 while data arrives, and the last report gives the
    // received count as both values.
    EXPECT_EQ(reports, (std::vector<Report> { { 65536, 0 }, { 100000, 100000 } }));
}

TEST_F(UpdateDownload, SignatureIsCheckedOnlyWithAKey)
{
    auto unsigned_ = offer("/files/payload.zip");
    // With no key configured, a missing signature is no reason to refuse; the digest and the size
    // are still part of the offer.
    EXPECT_NO_THROW(manager().downloadAndVerify(unsigned_, {}));

    auto signed_ = unsigned_;
    signed_.asset.ed25519Signature = key.signBase64(archive);
    EXPECT_NO_THROW(manager(key.publicKeyBase64()).downloadAndVerify(signed_, {}));
    // Both downloads succeeded under the same file name, so each one needs a work folder of its
    // own.
    EXPECT_EQ(workFolders().size(), 2u);
}

TEST_F(UpdateDownload, AttacksAreRefusedAndLeaveNoWorkFolder)
{
    const Ed25519TestKey otherKey(peerFolder.path() / "other");
    struct Case {
        const char* what;
        std::function<void(AvailableUpdate&)> change;
        std::optional<std::string> publicKey;
        UpdateError::Kind expected;
    };
    // Each row spoils one thing in an offer that is otherwise valid, so the expected kind belongs
    // to that one check. In the first size row the digest still fits the 100000 bytes served, and
    // only the announced 50000 is wrong. The rows without a signature problem pass no key, which
    // keeps the signature check out of their result.
    const Case cases[] = {
        { "wrong digest", [](auto& u) { u.asset.sha256 = std::string(64, 'b'); }, {},
            UpdateError::Kind::checksumMismatch },
        { "short digest", [](auto& u) { u.asset.sha256.pop_back(); }, {},
            UpdateError::Kind::checksumMismatch },
        { "truncated without length", [&](auto& u) { u.asset.url = server.url("/truncated/payload.zip"); },
            {}, UpdateError::Kind::checksumMismatch },
        { "no signature with a key", [](auto&) {}, key.publicKeyBase64(),
            UpdateError::Kind::signatureMismatch },
        { "signature by another key",
            [&](auto& u) { u.asset.ed25519Signature = otherKey.signBase64(archive); }, key.publicKeyBase64(),
            UpdateError::Kind::signatureMismatch },
        { "undecodable signature", [](auto& u) { u.asset.ed25519Signature = "not base64!"; },
            key.publicKeyBase64(), UpdateError::Kind::signatureMismatch },
        { "unusable key", [&](auto& u) { u.asset.ed25519Signature = key.signBase64(archive); },
            std::string("AAAA"), UpdateError::Kind::signatureMismatch },
        { "endless download", [&](auto& u) { u.asset.url = server.url("/endless"); }, {},
            UpdateError::Kind::networkError },
        { "longer than announced", [](auto& u) { u.asset.sizeBytes = 50000; }, {},
            UpdateError::Kind::networkError },
        { "longer than announced, no length",
            [&](auto& u) {
                u.asset.url = server.url("/nolength/payload.zip");
                // 70000 lies between the first buffer (65536) and the whole archive (100000). With
                // no length sent, the excess can only show while data is arriving, after a first
                // buffer that still fits.
                u.asset.sizeBytes = 70000;
            },
            {}, UpdateError::Kind::networkError },
        { "redirect to http", [&](auto& u) { u.asset.url = server.url("/redirect/files/payload.zip"); }, {},
            UpdateError::Kind::networkError },
        { "not found", [&](auto& u) { u.asset.url = server.url("/status/404"); }, {},
            UpdateError::Kind::serverError },
        { "not a URL", [](auto& u) { u.asset.url = "http://127.0.0.1:1/a b.zip"; }, {},
            UpdateError::Kind::insecureURL },
        { "ftp", [](auto& u) { u.asset.url = "ftp://127.0.0.1/Orvantis.zip"; }, {},
            UpdateError::Kind::insecureURL },
    };
    for (const auto& c : cases) {
        // A fresh offer per row keeps one row's change from reaching the next.
        auto update = offer("/files/payload.zip");
        c.change(update);
        try {
            manager(c.publicKey).downloadAndVerify(update, {});
            // ADD_FAILURE does not throw, so the remaining rows still run after an accepted one.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const UpdateException& error) {
            EXPECT_EQ(error.error().kind, c.expected) << c.what << ": " << error.what();
            if (c.expected == UpdateError::Kind::networkError) {
                // Only the presence of a text is required for network errors, not its wording.
                EXPECT_FALSE(error.error().text.empty()) << c.what;
            }
            if (c.expected == UpdateError::Kind::serverError) {
                EXPECT_EQ(error.error().status, 404);
            }
            if (c.expected == UpdateError::Kind::insecureURL) {
                // The error carries the URL exactly as offered, even when it could not be parsed,
                // as with the blank in "a b.zip".
                EXPECT_EQ(error.error().text, update.asset.url);
            }
        }
        // The cache is shared by all rows, so a folder left by one row would also fail the rows
        // after it.
        EXPECT_TRUE(workFolders().empty()) << c.what;
    }
}

TEST_F(UpdateDownload, HttpArchiveNeedsAnHttpLocalFeed)
{
    // The same local http archive, offered by an https feed, is refused before any request.
    const auto update = offer("/files/payload.zip");
    try {
        // Whether http is allowed depends on the feed and not on the archive's host: the same
        // offer is accepted in the tests where manager() uses the local http feed.
        manager(std::nullopt, "https://127.0.0.1:38298/updates/manifest.json").downloadAndVerify(update, {});
        ADD_FAILURE() << "accepted";
    } catch (const UpdateException& error) {
        EXPECT_EQ(error.error(), UpdateError::insecureURL(update.asset.url));
    }
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(UpdateDownload, UnsafeFileNamesFallBackToTheVersionName)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // The name is judged after percent-decoding: "%2E%2E" becomes ".." and "a%2Fb" becomes "a/b",
    // neither of which may become a file name in the work folder. A trailing slash is ignored, so
    // the last row keeps "payload.zip". The fallback name uses the offered 1.3.0 without its build
    // number 7.
    const Case cases[] = {
        { "/files/payload.zip/%2E%2E", "Orvantis-1.3.0.zip" },
        { "/files/payload.zip/.hidden", "Orvantis-1.3.0.zip" },
        { "/files/payload.zip/a%2Fb", "Orvantis-1.3.0.zip" },
        { "/files/payload.zip/%2E", "Orvantis-1.3.0.zip" },
        { "/files/payload.zip/", "payload.zip" },
    };
    for (const auto& c : cases) {
        const auto file = manager().downloadAndVerify(offer(c.path), {});
        EXPECT_EQ(file.filename(), c.name) << c.path;
        // The file must sit exactly one folder below the root, which a ".." taken literally would
        // break.
        EXPECT_EQ(file.parent_path().parent_path(), cache.updatesRoot()) << c.path;
        EXPECT_EQ(readFile(file), archiveBytes);
    }
    // A URL without a path has no usable name either, so the version supplies it; build 31 does
    // not appear.
    const auto bare = UpdateURL::parse("https://updates.example");
    EXPECT_EQ(updateArchiveFileName(*bare, AppVersion(2, 0, 0, 31)), "Orvantis-2.0.0.zip");
}

TEST_F(UpdateDownload, ForeignWorkRootIsRefused)
{
    // A root that is a link elsewhere is never used.
    const auto root = cache.updatesRoot();
    // Only the parent is created, because the link itself has to take the root's place.
    std::filesystem::create_directories(root.parent_path());
    std::filesystem::create_directory_symlink(peerFolder.path(), root);
    EXPECT_THROW(manager().downloadAndVerify(offer("/files/payload.zip"), {}), std::system_error);

    // Nor one that another user made; one of our own that is too open is narrowed to 0700.
    std::filesystem::remove(root);
    std::filesystem::create_directory(root);
    // The mode is set in a separate step because the umask limits what create_directory gives.
    std::filesystem::permissions(root, std::filesystem::perms(0777));
    // Giving a folder to another user needs root rights, so this part runs only as root. Ownership
    // is handed back afterwards, or the last download would be refused as well.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
        EXPECT_THROW(manager().downloadAndVerify(offer("/files/payload.zip"), {}), std::system_error);
        ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);
    }
    EXPECT_NO_THROW(manager().downloadAndVerify(offer("/files/payload.zip"), {}));
    struct stat status {
    };
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}
