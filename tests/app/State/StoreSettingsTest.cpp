/*
 * Checks how the store reads its settings file when it is created and what later saves leave in
 * that file. The tests prepare the file as raw text or through QSettings, then look at it through
 * a store or through readStoredSettings. A store or QSettings object that still holds changes is
 * usually closed before the file is read by another. For saved hosts the rule is that text which
 * cannot be read is kept under a second key, and a list that cannot be encoded is not written.
 */
#include "app/State/StoreSettings.hpp"
#include "tests/app/State/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

namespace orvantis {
namespace {

using test::StoreFixture;

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look the
// same.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(StoreSettings, OddValuesGiveDefaultsAndTheFileIsNotRewrittenAtCreation)
{
    StoreFixture fixture;
    // Written as raw text so that the exact bytes can be compared at the end. The dock icon flag
    // and the skipped version are valid, and must be read although the values around them are odd.
    const QByteArray written = "[General]\n"
                               "Orvantis.appLanguage=de\n"
                               "Orvantis.appearanceMode=Dark\n"
                               "Orvantis.liveDockIcon=false\n"
                               "Orvantis.processDisplayMode=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
                               "Orvantis.hudLayout=MICROPILL\n"
                               "Orvantis.remoteHosts=[{\"id\": 5}]\n"
                               "Orvantis.skippedUpdateVersion=2.0.0\n";
    fixture.folder.write("settings.conf", written.toStdString());

    auto store = fixture.makeStore();
    // "de" is no language the store knows, so the choice falls back to the system's.
    EXPECT_EQ(store->languageSetting(), AppLanguage::system);
    EXPECT_EQ(store->appearanceMode(), AppAppearance::system);
    EXPECT_FALSE(store->liveDockIconEnabled());
    EXPECT_EQ(store->processDisplayMode(), ProcessDisplayMode::smartGroups);
    EXPECT_EQ(store->hudLayout(), HudLayoutMode::compactBars);
    EXPECT_TRUE(store->savedRemoteHosts().empty());
    EXPECT_EQ(store->skippedUpdateVersion(), std::optional<std::string>("2.0.0"));
    // Missing keys.
    EXPECT_FALSE(store->hudClickThrough());
    // A missing flag does not simply mean false: these four default to true, while click-through
    // defaults to false.
    EXPECT_TRUE(store->keepRunningInMenuBar());
    EXPECT_TRUE(store->recordFlightInBackground());
    EXPECT_TRUE(store->aggregateSubtreeMetrics());
    EXPECT_TRUE(store->autoCheckUpdates());
    // Closing the store first means that a write at shutdown would show up in the comparison too.
    store.reset();
    EXPECT_EQ(fileBytes(fixture.settingsPath()), written);
}

TEST(StoreSettings, StoredValuesAreReadBack)
{
    StoreFixture fixture;
    {
        // The block closes this object before the store is made, and its destructor writes the
        // values to disk.
        QSettings settings(fixture.settingsPath(), QSettings::IniFormat);
        settings.setValue("Orvantis.appLanguage", "pl");
        // The stored words for appearance and display mode are Polish: "Ciemny" is read as dark
        // and "Drzewo" as tree. Changing them would lose the choices already saved.
        settings.setValue("Orvantis.appearanceMode", "Ciemny");
        settings.setValue("Orvantis.processDisplayMode", "Drzewo");
        settings.setValue("Orvantis.hudLayout", "aiDev");
        settings.setValue("Orvantis.hudClickThrough", true);
        settings.setValue("Orvantis.recordFlightInBackground", false);
        RemoteHostConfig host;
        host.id = *UUID::parse("5F0C7A4E-2B7B-4C65-9E43-7D35E0A1B2C3");
        host.displayName = "Build box";
        host.host = "10.0.0.7";
        settings.setValue("Orvantis.remoteHosts", QByteArray::fromStdString(remoteHostsToJSON({ host })));
    }
    auto store = fixture.makeStore();
    EXPECT_EQ(store->languageSetting(), AppLanguage::polish);
    EXPECT_EQ(store->lang(), ResolvedLanguage::pl);
    // The first argument is the Polish text and the second the English one.
    EXPECT_EQ(store->text("tak", "yes"), "tak");
    EXPECT_EQ(store->appearanceMode(), AppAppearance::dark);
    EXPECT_EQ(store->processDisplayMode(), ProcessDisplayMode::tree);
    EXPECT_EQ(store->hudLayout(), HudLayoutMode::aiDev);
    EXPECT_TRUE(store->hudClickThrough());
    EXPECT_FALSE(store->recordFlightInBackground());
    ASSERT_EQ(store->savedRemoteHosts().size(), 1u);
    EXPECT_EQ(store->savedRemoteHosts()[0].displayName, "Build box");
    // No port was set on the host above, so 22 is the default.
    EXPECT_EQ(store->savedRemoteHosts()[0].port, 22);
}

TEST(StoreSettings, ABrokenHostListSurvivesTheNextSave)
{
    StoreFixture fixture;
    QSettings settings(fixture.settingsPath(), QSettings::IniFormat);
    // Valid JSON, but the id is not a UUID, so the list's only host cannot be read.
    settings.setValue("Orvantis.remoteHosts", QByteArray("[{\"id\":\"not-a-uuid\",\"displayName\":\"a\",\"host\":\"b\"}]"));
    settings.sync();
    EXPECT_TRUE(readStoredSettings(settings).remoteHostsUnreadable);

    RemoteHostConfig host;
    host.id = UUID::random();
    host.displayName = "New";
    host.host = "example.org";
    writeRemoteHostsSetting(settings, { host });
    // The first save moves the broken text to the "unreadable" key. The second finds a good list
    // in its place, so it must neither replace that copy nor add a numbered one.
    writeRemoteHostsSetting(settings, { host });

    EXPECT_EQ(settings.value("Orvantis.remoteHosts.unreadable").toByteArray(),
        QByteArray("[{\"id\":\"not-a-uuid\",\"displayName\":\"a\",\"host\":\"b\"}]"));
    EXPECT_FALSE(settings.contains("Orvantis.remoteHosts.unreadable.2"));
    const StoredSettings reread = readStoredSettings(settings);
    ASSERT_EQ(reread.remoteHosts.size(), 1u);
    EXPECT_EQ(reread.remoteHosts[0], host);
}

TEST(StoreSettings, AnUnreadableHostHidesNoOtherAndIsKeptAside)
{
    StoreFixture fixture;
    // The second host has its port as text instead of a number, which spoils that entry alone.
    const QByteArray stored = "[{\"id\":\"5F0C7A4E-2B7B-4C65-9E43-7D35E0A1B2C3\",\"displayName\":\"Good\",\"host\":\"a\"},"
                              "{\"id\":\"6F0C7A4E-2B7B-4C65-9E43-7D35E0A1B2C3\",\"displayName\":\"Text port\",\"host\":\"b\",\"port\":\"22\"}]";
    {
        QSettings settings(fixture.settingsPath(), QSettings::IniFormat);
        settings.setValue("Orvantis.remoteHosts", stored);
    }
    auto store = fixture.makeStore();
    ASSERT_EQ(store->savedRemoteHosts().size(), 1u);
    EXPECT_EQ(store->savedRemoteHosts()[0].displayName, "Good");

    RemoteHostConfig added;
    added.id = UUID::random();
    added.displayName = "Added";
    added.host = "c";
    // Adding a host saves the list again, and this would drop the unreadable entry if the old text
    // were not kept.
    store->addOrUpdateRemoteHost(added);
    store.reset();
    QSettings settings(fixture.settingsPath(), QSettings::IniFormat);
    // The whole old list is kept, the good host included, and not just the entry that failed.
    EXPECT_EQ(settings.value("Orvantis.remoteHosts.unreadable").toByteArray(), stored);
    const StoredSettings reread = readStoredSettings(settings);
    // The good host from before and the added one, which goes to the end.
    ASSERT_EQ(reread.remoteHosts.size(), 2u);
    EXPECT_EQ(reread.remoteHosts[1], added);
}

TEST(StoreSettings, AHostThatCannotBeEncodedLeavesTheStoredListAlone)
{
    StoreFixture fixture;
    auto store = fixture.makeStore();
    RemoteHostConfig kept;
    kept.id = UUID::random();
    kept.displayName = "Kept";
    kept.host = "10.0.0.7";
    store->addOrUpdateRemoteHost(kept);
    // Read while the store is still open, so a save has to reach the disk at once.
    const QByteArray stored = fileBytes(fixture.settingsPath());

    RemoteHostConfig broken = kept;
    broken.id = UUID::random();
    // A lone byte e9 is not valid UTF-8, so the name cannot go into JSON.
    broken.displayName = "caf\xe9";
    store->addOrUpdateRemoteHost(broken);
    // The list in memory takes the new host, but the file keeps the last list that could be
    // encoded.
    EXPECT_EQ(store->savedRemoteHosts(), (std::vector { kept, broken }));
    EXPECT_EQ(fileBytes(fixture.settingsPath()), stored);
}

TEST(StoreSettings, ZeroLogicalCoresGiveOneSeries)
{
    StoreFixture fixture;
    test::widgetApp();
    HardwareInfo hardware = test::testHardware();
    // With no cores reported, the store must still hold one series instead of an empty list. The
    // store is built directly here because makeStore takes no hardware.
    hardware.logicalCores = 0;
    TelemetryStore store(hardware, fixture.environment());
    EXPECT_EQ(store.perCoreHistory().size(), 1u);
}

}
}
