/*
 * Pins what happens when a TelemetryStore property is assigned: whether the settings file is
 * written, which signals and callbacks fire, and how the dock tile, sampling requests, navigation
 * and texts respond. Each StoreProperties test gets its own fixture and store, acts through the
 * store's setters and reads the result from signal spies, getters, the fixture's dock sink or a
 * second settings object on the same file. The two closing suites need no store: they check the
 * stored texts of enumerations and the application palette.
 */
#include "tests/app/State/StoreTestSupport.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace orvantis {
namespace {

using test::StoreFixture;

// The store is built from the fixture, so the fixture has to be declared first; members are
// destroyed in reverse, which also lets the store go before the fixture does.
class StoreProperties : public ::testing::Test {
protected:
    StoreFixture fixture;
    std::unique_ptr<TelemetryStore> store = fixture.makeStore();

    // Reads by path through a separate settings object, so the answer does not depend on the
    // store's getters. A key that was never written gives an invalid QVariant, which is how a
    // missing write shows.
    QVariant stored(const char* key)
    {
        QSettings settings(fixture.settingsPath(), QSettings::IniFormat);
        return settings.value(QLatin1String(key));
    }
    // Removes the key behind the setters' back. A valid value found afterwards can then only come
    // from a new write, even if it equals the old one.
    void forget(const char* key)
    {
        store->settings().remove(QLatin1String(key));
        store->settings().sync();
    }
};

// Assigning the value a field already holds notifies nobody, but its change action (the write) runs;
// a different value notifies once.
TEST_F(StoreProperties, SavedFieldsWriteOnEveryAssignmentAndNotifyOnlyOnChange)
{
    // assignSame must assign what a new store already holds, so changing a default means changing
    // its row. otherStored is the persisted text, which need not resemble the enumerator: light is
    // kept as "Jasny".
    struct Case {
        const char* key;
        std::function<void()> assignSame;
        std::function<void()> assignOther;
        const char* signal;
        QVariant otherStored;
    };
    TelemetryStore& s = *store;
    // All rows share one store, so each row has to use a field of its own.
    const std::vector<Case> cases {
        { "Orvantis.appLanguage", [&] { s.setLanguageSetting(AppLanguage::system); },
            [&] { s.setLanguageSetting(AppLanguage::english); }, SIGNAL(languageSettingChanged()), "en" },
        { "Orvantis.appearanceMode", [&] { s.setAppearanceMode(AppAppearance::system); },
            [&] { s.setAppearanceMode(AppAppearance::light); }, SIGNAL(appearanceModeChanged()), "Jasny" },
        { "Orvantis.hudLayout", [&] { s.setHudLayout(HudLayoutMode::compactBars); },
            [&] { s.setHudLayout(HudLayoutMode::microPill); }, SIGNAL(hudLayoutChanged()), "microPill" },
        { "Orvantis.processDisplayMode", [&] { s.setProcessDisplayMode(ProcessDisplayMode::smartGroups); },
            [&] { s.setProcessDisplayMode(ProcessDisplayMode::flat); }, SIGNAL(processDisplayModeChanged()), "Lista" },
        { "Orvantis.keepRunningInMenuBar", [&] { s.setKeepRunningInMenuBar(true); },
            [&] { s.setKeepRunningInMenuBar(false); }, SIGNAL(keepRunningInMenuBarChanged()), false },
        { "Orvantis.recordFlightInBackground", [&] { s.setRecordFlightInBackground(true); },
            [&] { s.setRecordFlightInBackground(false); }, SIGNAL(recordFlightInBackgroundChanged()), false },
        { "Orvantis.liveDockIcon", [&] { s.setLiveDockIconEnabled(true); },
            [&] { s.setLiveDockIconEnabled(false); }, SIGNAL(liveDockIconEnabledChanged()), false },
        { "Orvantis.aggregateSubtreeMetrics", [&] { s.setAggregateSubtreeMetrics(true); },
            [&] { s.setAggregateSubtreeMetrics(false); }, SIGNAL(aggregateSubtreeMetricsChanged()), false },
        { "Orvantis.autoCheckUpdates", [&] { s.setAutoCheckUpdates(true); },
            [&] { s.setAutoCheckUpdates(false); }, SIGNAL(autoCheckUpdatesChanged()), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The signal comes as text because the rows hold signals of different names in one type. A
        // misspelt one would leave the count at 0 and fail the later check for 1.
        QSignalSpy spy(store.get(), c.signal);
        forget(c.key);
        c.assignSame();
        EXPECT_EQ(spy.count(), 0);
        EXPECT_TRUE(stored(c.key).isValid()) << "the change action runs on an equal assignment";
        c.assignOther();
        EXPECT_EQ(spy.count(), 1);
        // An ini file holds text, so both sides are compared as strings; the boolean false becomes
        // "false".
        EXPECT_EQ(stored(c.key).toString(), c.otherStored.toString());
        c.assignOther();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(StoreProperties, EqualValuesAreSilentAndInPlaceChangesAlwaysNotify)
{
    QSignalSpy ports(store.get(), &TelemetryStore::listeningPortsChanged);
    std::vector<ListeningPortEntry> list { ListeningPortEntry(10, 8080, true, false, "*", "web", "/usr/bin/web", false) };
    // The list is compared by content: the second, equal assignment adds no signal, so the count
    // stays 1.
    store->setListeningPorts(list);
    store->setListeningPorts(list);
    EXPECT_EQ(ports.count(), 1);

    QSignalSpy interval(store.get(), &TelemetryStore::samplingIntervalChanged);
    store->setSamplingInterval(1.0);
    store->setSamplingInterval(0.5);
    EXPECT_EQ(interval.count(), 1);

    QSignalSpy aggregate(store.get(), &TelemetryStore::aggregateSubtreeMetricsChanged);
    // Two toggles are two real changes and end on the starting value, so the signal count is 2
    // while the flag reads true again.
    store->toggleAggregateSubtreeMetrics();
    store->toggleAggregateSubtreeMetrics();
    EXPECT_EQ(aggregate.count(), 2);
    EXPECT_TRUE(store->aggregateSubtreeMetrics());

    QSignalSpy pending(store.get(), &TelemetryStore::pendingAdminTerminationChanged);
    // This field has no equality check, unlike the port list: assigning nullopt over nullopt
    // notifies both times.
    store->setPendingAdminTermination(std::nullopt);
    store->setPendingAdminTermination(std::nullopt);
    EXPECT_EQ(pending.count(), 2);

    QSignalSpy history(store.get(), &TelemetryStore::historyChanged);
    TelemetryTickBundle bundle;
    bundle.cpu = test::cpuSample(20);
    store->applyBackendTick(store->sessionGeneration(), bundle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    store->applyBackendTick(store->sessionGeneration(), bundle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(history.count(), 2) << "appending to the history notifies even for an equal point";
}

TEST_F(StoreProperties, HidingTheHudTurnsClickThroughOff)
{
    int calls = 0;
    store->onHudSettingsChanged = [&] { ++calls; };
    store->setIsHudVisible(true);
    store->setHudClickThrough(true);
    // Showing the HUD and enabling click-through may run the callback too, so the counter restarts
    // here.
    calls = 0;
    QSignalSpy clickThrough(store.get(), &TelemetryStore::hudClickThroughChanged);
    store->setIsHudVisible(false);
    // One call is for the visibility and one for the click-through that hiding switches off.
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(store->hudClickThrough());
    EXPECT_EQ(clickThrough.count(), 1);
    EXPECT_EQ(stored("Orvantis.hudClickThrough").toBool(), false);

    calls = 0;
    store->setIsHudVisible(false);
    // Hiding a hidden HUD still runs its own change action, but click-through is already off and
    // adds no second call.
    EXPECT_EQ(calls, 1);
}

TEST_F(StoreProperties, KeepRunningCallbackGetsTheNewFlag)
{
    std::vector<bool> seen;
    store->onKeepRunningInMenuBarChanged = [&](bool flag) { seen.push_back(flag); };
    store->setKeepRunningInMenuBar(true);
    store->setKeepRunningInMenuBar(false);
    // The first assignment repeats the default true, yet the callback sees it: it belongs to the
    // change action, not to the signal.
    EXPECT_EQ(seen, (std::vector<bool> { true, false }));
}

TEST_F(StoreProperties, LiveIconAndPauseRedrawTheTile)
{
    auto frames = fixture.dockSink.frames;
    // Turning the icon on with no sample yet draws 0 % and 0 %.
    store->setLiveDockIconEnabled(true);
    ASSERT_FALSE(frames->empty());
    EXPECT_EQ(frames->back().cpuRatio, 0);
    EXPECT_EQ(frames->back().ramRatio, 0);

    // Baselines are taken while the icon is on, so that switching off can be shown to add one
    // restore and no frame.
    const std::size_t drawn = frames->size();
    const int restores = *fixture.dockSink.restores;
    store->setLiveDockIconEnabled(false);
    EXPECT_EQ(frames->size(), drawn) << "switching off draws nothing";
    EXPECT_EQ(*fixture.dockSink.restores, restores + 1);

    // Pausing while the icon is off: the controller only records it.
    store->setIsPaused(true);
    EXPECT_EQ(frames->size(), drawn);
    store->setLiveDockIconEnabled(true);
    // The frame drawn on switching back on carries the pause that was set while nothing was being
    // drawn.
    EXPECT_TRUE(frames->back().isPaused);
}

TEST_F(StoreProperties, PageChangesRequestRefreshesOnlyWhenArriving)
{
    store->setSelectedSection(NavSection::processes);
    // Reading the control state also consumes the request, so each read below sees only what was
    // asked since the previous one.
    EXPECT_TRUE(store->readSamplingControlState().forceProcesses);
    store->setSelectedSection(NavSection::processes);
    EXPECT_FALSE(store->readSamplingControlState().forceProcesses);
    store->setSelectedSection(NavSection::network);
    // Kept in a variable because both flags must come from the same read; a second read would find
    // them cleared.
    const auto state = store->readSamplingControlState();
    EXPECT_TRUE(state.forcePorts);
    EXPECT_FALSE(state.forceProcesses);
    EXPECT_FALSE(store->readSamplingControlState().forcePorts) << "a request is served once";
}

TEST_F(StoreProperties, NavigationKeysAreExact)
{
    store->navigateToSectionKey("Overview");
    EXPECT_EQ(store->selectedSection(), NavSection::overview);
    store->navigateToSectionKey("systemInfo");
    EXPECT_EQ(store->selectedSection(), NavSection::systemInfo);
    store->navigateToSectionKey("cpu");
    EXPECT_EQ(store->selectedSection(), NavSection::cpu);
    store->navigateToSectionKey("disk ");
    // The trailing space makes the key match nothing, and an unknown key leaves the current page,
    // cpu, selected.
    EXPECT_EQ(store->selectedSection(), NavSection::cpu);
}

TEST_F(StoreProperties, SystemLanguageIsReadAtEveryUse)
{
    // The first three variables take precedence over LANG in the usual locale lookup, so they are
    // removed to let LANG alone decide. nullopt records that a variable was unset, as opposed to
    // empty.
    const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::vector<std::optional<QByteArray>> saved;
    for (const char* name : names) {
        saved.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    qputenv("LANG", "pl_PL.UTF-8");
    EXPECT_EQ(store->text("tak", "yes"), std::string_view("tak"));
    qputenv("LANG", "C");
    EXPECT_EQ(store->text("tak", "yes"), std::string_view("yes")) << "no preferred language gives English";
    store->setLanguageSetting(AppLanguage::polish);
    // LANG is still "C" here, so the explicit setting has to win over the environment.
    EXPECT_EQ(store->text("tak", "yes"), std::string_view("tak"));
    // The environment belongs to the whole process; without this, later tests would run under the
    // altered language.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) {
            qputenv(names[i], *saved[i]);
        } else {
            qunsetenv(names[i]);
        }
    }
}

TEST(StoreEnumerations, PagesAndAppearancesReadTheirStoredTexts)
{
    EXPECT_EQ(fromRawValue<NavSection>("Sieć"), NavSection::network);
    // The raw values are the persisted Polish texts. The English title is for display only and
    // must not be read back.
    EXPECT_EQ(fromRawValue<NavSection>("Network"), std::nullopt);
    EXPECT_EQ(localizedTitle(NavSection::systemInfo, ResolvedLanguage::en), "Hardware");
    EXPECT_EQ(std::find(primarySections.begin(), primarySections.end(), NavSection::systemInfo), primarySections.end());
    EXPECT_EQ(fromRawValue<AppAppearance>("Ciemny"), AppAppearance::dark);
    EXPECT_EQ(fromRawValue<AppAppearance>("Dark"), std::nullopt);
    EXPECT_EQ(colorScheme(AppAppearance::system), std::nullopt);
}

TEST(StoreAppearance, DarkAndLightSetThePaletteAndAutoRestoresIt)
{
    test::widgetApp();
    // The palette is shared by the whole application, so the original is captured before the first
    // change. Lightness runs from 0 to 255, which makes 128 the middle between dark and light.
    const QPalette original = QApplication::palette();
    applyApplicationAppearance(AppAppearance::dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    applyApplicationAppearance(AppAppearance::light);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    applyApplicationAppearance(AppAppearance::system);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), original.color(QPalette::Window));
}

}
}
