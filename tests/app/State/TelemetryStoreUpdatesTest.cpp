/*
 * Runs the store's whole update flow against a harness that publishes manifests and archives, can
 * hold back its answers, and counts requests. Checks and downloads finish asynchronously, so each
 * test starts one, waits for a state or for the recorded check time, and only then compares state,
 * offer and request counts. Table tests build a new harness and store for every row, so no stored
 * time, offer or count carries over. The last test covers only how the running bundle's folder is
 * found.
 */
#include "tests/app/State/UpdateStoreSupport.hpp"

#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvantis;
using namespace orvantis::test;

namespace {

// What the peer answers. offer and skipped publish the same manifest; they differ only in the
// version the store was told to skip beforehand.
enum class Feed { offer, nothingNewer, skipped, status500, malformed };

// One row of the check table. manual picks the entry point: checkForUpdates(true), or the
// background check that first asks whether it is due.
struct CheckCase {
    const char* name;
    Feed feed;
    bool manual;
    // What the state and the offer read afterwards; the state starts idle and a stale offer stands.
    std::function<bool(const UpdateState&)> state;
    // fresh means replaced by the published offer, none means cleared, stale means the offer set
    // before the check is still there.
    enum class Offer { fresh, none, stale } offer;
};

bool isIdle(const UpdateState& state) { return std::holds_alternative<UpdateStates::Idle>(state); }

// Version 5.0.0 differs from the published 9.4.0, so a kept offer cannot be taken for a new one.
// Each call builds an equal value, which lets the tests compare with a second call.
AvailableUpdate staleOffer()
{
    UpdatePlatformAsset asset { "5.0.0", 1, "https://example.org/old.zip", std::nullopt, std::string(64, 'a'), 10,
        std::nullopt, std::nullopt };
    return AvailableUpdate { AppVersion(5, 0, 0, 1), std::nullopt, "", "", asset };
}

}

// Every outcome of a manual and an automatic check: what the sheet would show, whether the offer is
// replaced, cleared or kept, and that each one records the time of the check.
TEST(TelemetryStoreUpdates, EachCheckOutcomeSetsStateAndOfferAndRecordsItsTime)
{
    const auto available = [](const UpdateState& s) { return std::holds_alternative<UpdateStates::Available>(s); };
    const auto upToDate = [](const UpdateState& s) { return std::holds_alternative<UpdateStates::UpToDate>(s); };
    // Compares only the beginning, because some messages end in details that vary, such as where
    // parsing stopped. The text is captured by value since the returned function outlives the
    // argument.
    const auto failedWith = [](std::string text) {
        return [text](const UpdateState& s) {
            const auto* failed = std::get_if<UpdateStates::Failed>(&s);
            return failed && failed->message.starts_with(text);
        };
    };
    using Offer = CheckCase::Offer;
    // Rows come in pairs. A failure is shown to someone who asked for the check, while the
    // automatic one returns to idle; in both cases the standing offer survives. A skipped version
    // is offered again only on a manual check.
    const std::vector<CheckCase> cases {
        { "manual offer", Feed::offer, true, available, Offer::fresh },
        { "automatic offer", Feed::offer, false, available, Offer::fresh },
        { "manual nothing newer", Feed::nothingNewer, true, upToDate, Offer::none },
        { "automatic nothing newer", Feed::nothingNewer, false, isIdle, Offer::none },
        { "manual skipped is offered", Feed::skipped, true, available, Offer::fresh },
        { "automatic skipped", Feed::skipped, false, isIdle, Offer::none },
        { "manual HTTP 500", Feed::status500, true, failedWith("Update server returned HTTP 500."), Offer::stale },
        { "automatic HTTP 500", Feed::status500, false, isIdle, Offer::stale },
        { "manual malformed", Feed::malformed, true, failedWith("Invalid update manifest: "), Offer::stale },
        { "automatic malformed", Feed::malformed, false, isIdle, Offer::stale },
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateStoreHarness harness;
        std::string path = "/files/manifest.json";
        // Filled only for the feeds that publish a newer version. Rows expecting Offer::fresh
        // dereference it below, so they must use one of those two feeds.
        std::optional<AvailableUpdate> offered;
        switch (c.feed) {
        case Feed::offer:
        case Feed::skipped:
            offered = harness.publish();
            break;
        case Feed::nothingNewer:
            // This version has to stay below the running one, otherwise these rows would turn into
            // offers.
            harness.publish({ .version = "0.9.0", .build = 1, .bundleVersion = "0.9.0" });
            break;
        case Feed::status500:
            path = "/status/500";
            break;
        case Feed::malformed:
            // The text ends right after a colon, so the answer arrives with success but cannot be
            // parsed. This separates a bad manifest from a server error.
            writeFile(harness.feed.path() / "broken.json", "{\"schema_version\": ");
            path = "/files/broken.json";
            break;
        }
        auto store = harness.makeStore(true, path);
        if (c.feed == Feed::skipped) {
            // Has to equal the version publish() announces by default, and to be set before the
            // check starts.
            store->setSkippedUpdateVersion("9.4.0");
        }
        store->setAvailableUpdate(staleOffer());
        // The wait below looks for a recorded time, so an existing one would end it at once. Its
        // absence also makes the automatic check due.
        ASSERT_FALSE(UpdateStoreHarness::lastCheck(*store));
        if (c.manual) {
            store->checkForUpdates(true);
            // The checking state is set within the call itself, before any answer can have been
            // processed.
            EXPECT_TRUE(holds<UpdateStates::Checking>(*store));
        } else {
            store->checkForUpdatesInBackgroundIfDue();
        }
        // The recorded time marks the end because every outcome writes it. The state would not do:
        // an automatic check may start and end idle. State and offer are read right after this, so
        // they must be settled by the time the wait sees the date.
        ASSERT_TRUE(waitUntil([&] { return UpdateStoreHarness::lastCheck(*store).has_value(); }));
        const QDateTime recorded = QDateTime::fromString(*UpdateStoreHarness::lastCheck(*store), Qt::ISODateWithMs);
        EXPECT_TRUE(recorded.isValid());
        // Allows a minute in either direction; the point is that the time is the present one and
        // in UTC.
        EXPECT_LE(std::abs(recorded.secsTo(QDateTime::currentDateTimeUtc())), 60);
        EXPECT_TRUE(c.state(store->updateState())) << store->updateState().index();
        switch (c.offer) {
        case Offer::fresh:
            EXPECT_EQ(store->availableUpdate(), offered);
            EXPECT_EQ(std::get<UpdateStates::Available>(store->updateState()).update, *offered);
            break;
        case Offer::none:
            EXPECT_FALSE(store->availableUpdate());
            break;
        case Offer::stale:
            EXPECT_EQ(store->availableUpdate(), staleOffer());
            break;
        }
        // Each feed answers under a different path, so the three counts are added; together they
        // must show a single request.
        EXPECT_EQ(harness.requestsFor("manifest") + harness.requestsFor("broken") + harness.requestsFor("status"), 1);
    }
}

// The automatic check runs when the last one is 12 hours old or more, or its date is missing or broken;
// a date in the future or a recent one holds it back, and so does the switch.
TEST(TelemetryStoreUpdates, AutomaticCheckRunsOnlyWhenDue)
{
    // stored is written to the settings as it stands, and nullopt leaves the key absent.
    struct DueCase {
        const char* name;
        std::optional<QString> stored;
        bool autoCheck;
        bool runs;
    };
    // Taken once for all rows. Time only moves on until the check, so the row at exactly 43,200 s,
    // or 12 hours, is surely due. The row at 11 h 59 min is 43,140 s old and has 60 seconds to
    // spare, enough as long as the rows before it finish quickly.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto iso = [](const QDateTime& at) { return at.toString(Qt::ISODateWithMs); };
    const std::vector<DueCase> cases {
        { "never checked", std::nullopt, true, true },
        { "11 h 59 min ago", iso(now.addSecs(-(11 * 3600 + 59 * 60))), true, false },
        { "43,200 s ago", iso(now.addSecs(-43200)), true, true },
        { "a day ago", iso(now.addDays(-1)), true, true },
        { "in the future", iso(now.addDays(3)), true, false },
        { "broken date", QStringLiteral("yesterday-ish"), true, true },
        { "switched off", std::nullopt, false, false },
    };
    for (const DueCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateStoreHarness harness;
        harness.publish({ .version = "0.9.0", .build = 1, .bundleVersion = "0.9.0" });
        auto store = harness.makeStore();
        store->setAutoCheckUpdates(c.autoCheck);
        if (c.stored) {
            // Written after the store was made, so the date must be read when the check is asked
            // for, not when the store is constructed.
            store->settings().setValue(QLatin1String(settings_key::lastUpdateCheckAt), *c.stored);
        }
        store->checkForUpdatesInBackgroundIfDue();
        if (c.runs) {
            // Waits for the value to differ from the one the row started with, which works alike
            // for an absent, an old and a broken date.
            ASSERT_TRUE(waitUntil([&] { return UpdateStoreHarness::lastCheck(*store) != c.stored; }));
            EXPECT_EQ(harness.requestsFor("manifest"), 1);
        } else {
            // A manual check afterwards is the only request the peer sees.
            store->checkForUpdates(true);
            ASSERT_TRUE(waitUntil([&] { return !holds<UpdateStates::Checking>(*store); }));
            EXPECT_EQ(harness.requestsFor("manifest"), 1);
        }
    }
}

// While a check, a download or a verification runs, a further check asks the peer nothing and records
// no time.
TEST(TelemetryStoreUpdates, NoCheckWhileBusy)
{
    UpdateStoreHarness harness;
    const AvailableUpdate offer = harness.publish();
    auto store = harness.makeStore();
    // The busy states are set directly, with no real transfer behind them, so nothing else can
    // change the state during the comparison.
    for (const UpdateState& busy : std::vector<UpdateState> { UpdateStates::Checking {},
             UpdateStates::Downloading { offer, 0.5, 5, 10 }, UpdateStates::Verifying { offer } }) {
        store->setUpdateState(busy);
        store->checkForUpdates(true);
        store->checkForUpdatesInBackgroundIfDue();
        EXPECT_EQ(store->updateState(), busy);
    }
    // Back in idle, one check goes through. A total of one request shows that the six calls made
    // while busy sent nothing.
    store->setUpdateState(UpdateStates::Idle {});
    store->checkForUpdates(true);
    ASSERT_TRUE(waitUntil([&] { return holds<UpdateStates::Available>(*store); }));
    EXPECT_EQ(harness.requestsFor("manifest"), 1);
}

// The manual download opens the fallback, else the asset's address, else the web site; an address that
// is not a web page opens nothing.
TEST(TelemetryStoreUpdates, ManualDownloadOpensOnlyWebAddresses)
{
    // opened is the address expected to reach the system's opener; nullopt means that nothing may
    // be opened.
    struct LinkCase {
        const char* name;
        bool offer;
        std::optional<std::string> fallback;
        std::string url;
        std::optional<QString> opened;
    };
    // The fallback is chosen by its presence, not by its quality. An empty or refused one does not
    // lead on to the asset's address, even where that is a plain https link.
    const std::vector<LinkCase> cases {
        { "fallback", true, "https://downloads.example/orvantis", "https://cdn.example/a.zip",
            QStringLiteral("https://downloads.example/orvantis") },
        { "asset url", true, std::nullopt, "http://127.0.0.1:9/a.zip", QStringLiteral("http://127.0.0.1:9/a.zip") },
        { "empty fallback, url not tried", true, "", "https://cdn.example/a.zip", std::nullopt },
        { "file", true, "file:///etc/passwd", "https://cdn.example/a.zip", std::nullopt },
        { "smb share", true, std::nullopt, "smb://server/share/Orvantis.zip", std::nullopt },
        { "custom handler", true, "x-orvantis-evil:run", "https://cdn.example/a.zip", std::nullopt },
        { "unparseable", true, "https://exa mple.org/%zz", "https://cdn.example/a.zip", std::nullopt },
        { "no offer: the web site", false, std::nullopt, "", AppBrand::websiteURL().toString() },
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateStoreHarness harness;
        auto store = harness.makeStore();
        if (c.offer) {
            AvailableUpdate offer = staleOffer();
            offer.asset.fallbackURL = c.fallback;
            offer.asset.url = c.url;
            store->setAvailableUpdate(offer);
        }
        store->openManualDownload();
        if (c.opened) {
            ASSERT_EQ(harness.opened.size(), 1u);
            EXPECT_EQ(harness.opened.front().toString(), *c.opened);
        } else {
            // The streamed text is evaluated only when the check fails, which is when the list has
            // an entry; front() is never called on an empty list.
            EXPECT_TRUE(harness.opened.empty()) << harness.opened.front().toString().toStdString();
        }
    }
}

// A whole download outside an application bundle: rising progress, one archive request however often
// the install is asked for, verification, and the verified bundle left for a manual start.
TEST(TelemetryStoreUpdates, DownloadRisesVerifiesAndEndsInManualInstall)
{
    UpdateStoreHarness harness;
    // The padding makes the archive large enough to arrive in several pieces, so there is progress
    // to observe between start and end.
    const AvailableUpdate offer = harness.publish({ .route = "trickle", .paddingMB = 2 });
    auto store = harness.makeStore();
    store->setAvailableUpdate(offer);
    std::vector<UpdateStates::Downloading> reports;
    bool sawVerifying = false;
    // States are collected from the signal because verification can begin and end between two
    // looks of waitUntil.
    QObject::connect(store.get(), &TelemetryStore::updateStateChanged, [&] {
        if (const auto* downloading = std::get_if<UpdateStates::Downloading>(&store->updateState())) {
            reports.push_back(*downloading);
        }
        sawVerifying = sawVerifying || holds<UpdateStates::Verifying>(*store);
    });

    // Holding starts before the download does, so the archive cannot be complete when the second
    // request for it is made.
    harness.hold();
    store->downloadAndInstallAvailableUpdate();
    // The first report is made within the call: no bytes yet, and the total taken from the offer
    // instead of the server's answer.
    EXPECT_EQ(store->updateState(), (UpdateState { UpdateStates::Downloading { offer, 0, 0, offer.asset.sizeBytes } }));
    // Asked for again while downloading, the store must ignore it; the request count further down
    // would otherwise be 2.
    store->downloadAndInstallAvailableUpdate();
    ASSERT_TRUE(waitUntil([&] { return harness.requestsFor(".zip") >= 1; }));
    harness.release();
    ASSERT_TRUE(waitUntil([&] { return holds<UpdateStates::ManualInstallReady>(*store); }, std::chrono::seconds(60)));

    EXPECT_EQ(harness.requestsFor(".zip"), 1);
    EXPECT_TRUE(sawVerifying);
    // Three reports need at least one besides the starting report and the finishing one.
    ASSERT_GE(reports.size(), 3u);
    for (std::size_t i = 1; i < reports.size(); ++i) {
        // Equal neighbours are allowed, falling values are not.
        EXPECT_GE(reports[i].receivedBytes, reports[i - 1].receivedBytes);
        EXPECT_GE(reports[i].progress, reports[i - 1].progress);
        EXPECT_EQ(reports[i].totalBytes, offer.asset.sizeBytes);
    }
    EXPECT_EQ(reports.back().receivedBytes, offer.asset.sizeBytes);
    EXPECT_DOUBLE_EQ(reports.back().progress, 1.0);
    const auto& ready = std::get<UpdateStates::ManualInstallReady>(store->updateState());
    EXPECT_EQ(ready.update, offer);
    EXPECT_EQ(ready.fileURL.filename(), "Orvantis.app");
    // The result is an unpacked directory, so the program inside it is checked and not only the
    // folder's name.
    EXPECT_TRUE(std::filesystem::is_regular_file(ready.fileURL / "bin" / "Orvantis"));
    // The flow is over: another request starts a new one.
    store->downloadAndInstallAvailableUpdate();
    EXPECT_TRUE(holds<UpdateStates::Downloading>(*store));
    ASSERT_TRUE(waitUntil([&] { return holds<UpdateStates::ManualInstallReady>(*store); }, std::chrono::seconds(60)));
    // The count covers both runs: one request from the first flow and one from the second.
    EXPECT_EQ(harness.requestsFor(".zip"), 2);
}

// An automatic check that ends mid-download records its time and offer but leaves the download shown.
TEST(TelemetryStoreUpdates, CheckEndingMidDownloadLeavesDownloading)
{
    UpdateStoreHarness harness;
    // Notes long enough that the manifest takes two pieces, so the peer can hold it too.
    const AvailableUpdate offer = harness.publish({ .route = "trickle", .notesEN = std::string(40000, 'n') });
    auto store = harness.makeStore(true, "/trickle/manifest.json");
    const std::string archive = "Orvantis-9.4.0.zip";
    // The two answers are held separately, so the test alone decides that the check ends before
    // the download.
    harness.hold("manifest.json");
    harness.hold(archive);
    store->checkForUpdatesInBackgroundIfDue();
    ASSERT_TRUE(waitUntil([&] { return harness.requestsFor("manifest") == 1; }));
    // The check has not delivered anything yet, so the offer is set by hand to let the download
    // start while the check is still open.
    store->setAvailableUpdate(offer);
    store->downloadAndInstallAvailableUpdate();
    ASSERT_TRUE(waitUntil([&] { return harness.requestsFor(archive) == 1; }));
    // The archive stays held. When the check's time appears, the download cannot have finished,
    // and a state other than downloading could only come from the check.
    harness.release("manifest.json");
    ASSERT_TRUE(waitUntil([&] { return UpdateStoreHarness::lastCheck(*store).has_value(); }));
    EXPECT_TRUE(holds<UpdateStates::Downloading>(*store)) << store->updateState().index();
    EXPECT_EQ(store->availableUpdate(), offer);
    harness.release(archive);
    ASSERT_TRUE(waitUntil([&] { return holds<UpdateStates::ManualInstallReady>(*store); }, std::chrono::seconds(60)));
    // The check that ended meanwhile must not have restarted the download.
    EXPECT_EQ(harness.requestsFor(archive), 1);
}

// Every refusal of the flow ends in "failed" with its message, in the interface language, the offer
// kept for "Retry"; without a key nothing is downloaded at all.
TEST(TelemetryStoreUpdates, RefusedInstallsFailWithTheirMessage)
{
    // message is the beginning of the expected text. archiveRequests tells a refusal before the
    // download, 0, from one made after the archive was asked for, 1.
    struct RefusalCase {
        const char* name;
        OfferOptions options;
        bool withKey;
        AppLanguage language;
        std::string message;
        long archiveRequests;
    };
    // Extra archive entries give a name, a content and a Unix mode in octal: 0100644 is a regular
    // file, 0104755 adds the setuid bit, and 0120777 is a symbolic link whose content is its
    // target. In the size row the archive is larger than the announced 1000 bytes, which counts as
    // a network error and not as a bad signature.
    std::vector<RefusalCase> cases {
        { "no key", {}, false, AppLanguage::english,
            "Application code signature verification failed: no update signing key is configured", 0 },
        { "no key, Polish", {}, false, AppLanguage::polish,
            "Weryfikacja podpisu aplikacji nie powiodła się: nie skonfigurowano klucza podpisu aktualizacji", 0 },
        { "one bit of the signature", { .flipSignatureBit = true }, true, AppLanguage::english,
            "Update cryptographic Ed25519 signature is invalid.", 1 },
        { "one bit of the signature, Polish", { .flipSignatureBit = true }, true, AppLanguage::polish,
            "Podpis kryptograficzny Ed25519 aktualizacji jest nieprawidłowy.", 1 },
        { "size below the archive", { .sizeBytes = 1000 }, true, AppLanguage::english,
            "Network error while checking updates: ", 1 },
        { "announced higher than it holds", { .version = "9.5.0", .bundleVersion = "9.4.0" }, true,
            AppLanguage::english, "Application code signature verification failed: bundle version 9.4.0", 1 },
        { "parent entry", { .extraEntries = { { "../x", "x", 0100644, {} } } }, true, AppLanguage::english,
            "Failed to extract update archive: ", 1 },
        { "setuid file", { .extraEntries = { { "Orvantis.app/bin/helper", "x", 0104755, {} } } }, true,
            AppLanguage::english, "Failed to extract update archive: entry 'Orvantis.app/bin/helper' is setuid", 1 },
        { "absolute name", { .extraEntries = { { "/tmp/orvantis-x", "x", 0100644, {} } } }, true,
            AppLanguage::english, "Failed to extract update archive: entry '/tmp/orvantis-x' has an absolute name", 1 },
        { "link to /etc/passwd", { .extraEntries = { { "Orvantis.app/passwd", "/etc/passwd", 0120777, {} } } }, true,
            AppLanguage::english, "Failed to extract update archive: symbolic link 'Orvantis.app/passwd'", 1 },
        { "missing archive", { .route = "files/missing" }, true, AppLanguage::english,
            "Update server returned HTTP 404.", 1 },
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateStoreHarness harness;
        const AvailableUpdate offer = harness.publish(c.options);
        // The language is given when the store is made, so the message is already in it when the
        // failure is reported.
        auto store = harness.makeStore(c.withKey, "/files/manifest.json", c.language);
        store->setAvailableUpdate(offer);
        store->downloadAndInstallAvailableUpdate();
        ASSERT_TRUE(waitUntil([&] { return holds<UpdateStates::Failed>(*store); }, std::chrono::seconds(60)));
        const std::string& message = std::get<UpdateStates::Failed>(store->updateState()).message;
        EXPECT_TRUE(message.starts_with(c.message)) << message;
        // The offer is compared by value: a refusal must neither clear nor alter it.
        EXPECT_EQ(store->availableUpdate(), offer);
        EXPECT_EQ(harness.requestsFor(".zip"), c.archiveRequests);
    }
}

// Skipping remembers the short version, clears the offer and closes the sheet; the skip is persisted.
TEST(TelemetryStoreUpdates, SkipRemembersTheVersionAndClosesTheSheet)
{
    UpdateStoreHarness harness;
    const AvailableUpdate offer = harness.publish();
    auto store = harness.makeStore();
    store->openUpdateSheetAndCheck();
    // The sheet opens at once, without waiting for the check to end.
    EXPECT_TRUE(store->isUpdateSheetPresented());
    ASSERT_TRUE(waitUntil([&] { return holds<UpdateStates::Available>(*store); }));
    store->skipAvailableUpdate();
    EXPECT_EQ(store->skippedUpdateVersion(), std::optional<std::string>("9.4.0"));
    EXPECT_FALSE(store->availableUpdate());
    EXPECT_TRUE(holds<UpdateStates::Idle>(*store));
    EXPECT_FALSE(store->isUpdateSheetPresented());
    store->settings().sync();
    // Only the short version is kept, without a build number, so the skip covers every build of
    // 9.4.0.
    EXPECT_EQ(store->settings().value(QLatin1String(settings_key::skippedUpdateVersion)).toString(), "9.4.0");
    // The automatic check now stays quiet about it.
    store->settings().remove(QLatin1String(settings_key::lastUpdateCheckAt));
    store->checkForUpdatesInBackgroundIfDue();
    ASSERT_TRUE(waitUntil([&] { return UpdateStoreHarness::lastCheck(*store).has_value(); }));
    EXPECT_FALSE(store->availableUpdate());
    EXPECT_TRUE(holds<UpdateStates::Idle>(*store));
}

// The bundle is the folder above the program's bin/, else the program's own folder.
TEST(TelemetryStoreUpdates, RunningBundleIsTheFolderAboveBin)
{
    // On Linux this link points to the running executable, so the expected folder is worked out
    // independently of the store. A program at /opt/x/bin/app gives /opt/x, and one at /build/app
    // gives /build.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path expected = executable.parent_path().filename() == "bin"
        ? executable.parent_path().parent_path()
        : executable.parent_path();
    EXPECT_EQ(TelemetryStore::runningBundleLocation(), expected);
    // The tests do not run from an .app folder, and the download tests rely on that when they
    // expect to end in a manual install.
    EXPECT_NE(TelemetryStore::runningBundleLocation().extension(), ".app");
}
