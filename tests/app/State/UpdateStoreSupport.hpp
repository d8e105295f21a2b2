/*
 * Publishes a signed update offer into a temporary folder served by a local peer, and builds
 * stores whose environment points at that peer. The usual path is to publish an offer, make a
 * store, let it check or download, then read what the peer logged. Marker files in the same folder
 * pause and resume trickled transfers. Each store's URL opener writes back into the harness, so
 * the harness must outlive its stores and stay at one address.
 */
#pragma once

// The store's updater against the real feed peer on 127.0.0.1: a manifest, an archive holding a small
// bundle, both signed and digested by the openssl command line.

#include "app/Design/AppBrand.hpp"
#include "app/State/StoreSettings.hpp"
#include "core/Updates/UpdateManifest.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/core/Updates/UpdateTestSupport.hpp"

#include <QSettings>

#include <fmt/format.h>

#include <algorithm>
#include <sstream>

namespace orvantis::test {

// With the defaults the offer, the bundle and the digest agree, so a test overrides just the field
// whose effect it wants to see.
struct OfferOptions {
    std::string version = "9.4.0";
    std::int64_t build = 940;
    // The version the bundle inside says it is.
    std::string bundleVersion = "9.4.0";
    // The route that serves the archive ("files", "trickle", "status/404").
    std::string route = "files";
    // Left empty, the manifest states the archive's real size; a value here replaces it and leaves
    // the archive as it is.
    std::optional<std::int64_t> sizeBytes = std::nullopt;
    std::optional<std::string> fallbackURL = std::nullopt;
    std::string notesEN = "Faster sampling.";
    std::string notesPL = "Szybsze próbkowanie.";
    bool flipSignatureBit = false;
    // Extra entries, hostile ones among them.
    std::vector<ZipWriter::Entry> extraEntries = {};
    // Megabytes of padding in the bundle, so a download takes many progress reports.
    int paddingMB = 1;
};

class UpdateStoreHarness {
public:
    ScopedCacheFolder cache;
    // Declared ahead of the server and the key because both are built from its path, and members
    // are initialised in declaration order.
    TemporaryFolder feed;
    FeedServer server { feed.path() };
    Ed25519TestKey key { feed.path() / "key" };
    StoreFixture fixture;
    std::vector<QUrl> opened;

    std::unique_ptr<TelemetryStore> makeStore(bool withKey = true, const std::string& feedPath = "/files/manifest.json",
        AppLanguage language = AppLanguage::english)
    {
        TelemetryStoreEnvironment environment = fixture.environment();
        // The assignment replaces the whole variable map, so without a key no public key entry
        // remains from the fixture.
        environment.environment = { { "ORVANTIS_UPDATE_FEED_URL", server.url(feedPath) } };
        if (withKey) {
            environment.environment.emplace("ORVANTIS_UPDATE_ED25519_PUBKEY", key.publicKeyBase64());
        }
        widgetApp();
        auto store = std::make_unique<TelemetryStore>(testHardware(), std::move(environment));
        store->openURL = [this](const QUrl& url) { opened.push_back(url); };
        store->setLanguageSetting(language);
        return store;
    }

    // The archive Orvantis-<version>.zip with a bundle of `bundleVersion`, and manifest.json offering it.
    AvailableUpdate publish(const OfferOptions& options = {})
    {
        const std::string name = "Orvantis-" + options.version + ".zip";
        ZipWriter zip;
        zip.folder("Orvantis.app/");
        // Doubled braces are fmt's escape for literal ones. The build number is the offer's own,
        // so only the short version can disagree with the manifest.
        zip.file("Orvantis.app/bundle-info.json",
            fmt::format(R"({{"CFBundleIdentifier": "vexmoor.Orvantis", "CFBundleShortVersionString": "{}", "CFBundleVersion": "{}"}})",
                options.bundleVersion, options.build));
        zip.folder("Orvantis.app/bin/");
        zip.file("Orvantis.app/bin/Orvantis", readFile("/bin/true"), 0100755);
        zip.folder("Orvantis.app/share/");
        // The cast comes before the shift, so the size is computed in size_t: 3 gives 3 << 20 =
        // 3,145,728 bytes. The count must not be negative.
        zip.file("Orvantis.app/share/padding.bin", std::string(std::size_t(options.paddingMB) << 20, 'p'));
        for (const ZipWriter::Entry& entry : options.extraEntries) {
            zip.add(entry);
        }
        const auto archive = feed.path() / name;
        zip.write(archive);
        std::string signature = key.signBase64(archive);
        // Depends on signing having just left the raw signature in signature.bin. One changed bit
        // keeps the length and the base64 form intact, so the signature still decodes but no
        // longer matches the archive, whose digest stays right.
        if (options.flipSignatureBit) {
            const std::string raw = readFile(feed.path() / "key" / "signature.bin");
            std::string flipped = raw;
            flipped[5] = static_cast<char>(flipped[5] ^ 0x01);
            writeFile(feed.path() / "key" / "flipped.bin", flipped);
            signature = base64OfFile(feed.path() / "key" / "flipped.bin");
        }
        // Size and digest are read from the finished file, so this has to follow the write. With
        // the defaults the address ends in /files/Orvantis-9.4.0.zip.
        UpdatePlatformAsset asset { options.version, options.build, server.url("/" + options.route + "/" + name),
            options.fallbackURL, opensslSha256(archive),
            options.sizeBytes.value_or(static_cast<std::int64_t>(std::filesystem::file_size(archive))), signature,
            std::nullopt };
        UpdateManifest manifest;
        manifest.schemaVersion = 1;
        manifest.latestVersion = options.version;
        manifest.buildNumber = options.build;
        manifest.releaseNotesEN = options.notesEN;
        manifest.releaseNotesPL = options.notesPL;
        manifest.platforms.emplace(UpdateConfig::defaultPlatformKey(), asset);
        writeFile(feed.path() / "manifest.json", encodeUpdateManifest(manifest));
        // The parse result is dereferenced unchecked, so the version has to be one that AppVersion
        // accepts. The Polish notes go before the English ones here.
        return AvailableUpdate { *AppVersion::parse(options.version, options.build), std::nullopt, options.notesPL,
            options.notesEN, asset };
    }

    // The paths the peer was asked for, in order.
    std::vector<std::string> requests() const
    {
        std::vector<std::string> paths;
        std::istringstream lines(readFile(feed.path() / "requests.log"));
        for (std::string line; std::getline(lines, line);) {
            // A line without a tab is kept whole, since find then returns npos.
            paths.push_back(line.substr(0, line.find('\t')));
        }
        return paths;
    }
    long requestsFor(std::string_view fragment) const
    {
        const auto all = requests();
        // Matches anywhere in the path, so "Orvantis-9.4" counts requests for both 9.4.0 and
        // 9.4.1.
        return std::count_if(all.begin(), all.end(), [&](const std::string& path) { return path.find(fragment) != std::string::npos; });
    }

    // Holds the trickled transfers (of one file when named) after their first piece.
    void hold(const std::string& name = {}) { writeFile(feed.path() / holdFile(name), "held"); }
    // Removing a marker that is not there is no error, so a release without a hold does nothing.
    void release(const std::string& name = {}) { std::filesystem::remove(feed.path() / holdFile(name)); }
    static std::string holdFile(const std::string& name) { return name.empty() ? "hold" : "hold-" + name; }

    static std::optional<QString> lastCheck(TelemetryStore& store)
    {
        // Syncing first picks up values written through another QSettings object.
        store.settings().sync();
        const QVariant value = store.settings().value(QLatin1String(settings_key::lastUpdateCheckAt));
        // An absent key gives nullopt, which keeps "no check recorded" apart from a stored empty
        // text.
        return value.isValid() ? std::optional(value.toString()) : std::nullopt;
    }
};

template <typename State>
bool holds(const TelemetryStore& store)
{
    return std::holds_alternative<State>(store.updateState());
}

}
