/*
 * Checks what the dashboard's widgets show and what clicks on them do to the store. The tests put
 * entries straight into a store, then call refresh() or let the event loop run before reading the
 * widgets. Clicks go the other way: they change the store or run a callback, which the fixture
 * logs in order. A restart is imitated by building a second store over the first one's folder.
 */
#include "app/Views/MenuBar/MenuBarDashboardView.hpp"

#include "app/Views/MenuBar/MenuBarRows.hpp"
#include "app/Views/MenuBar/MenuBarSections.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace orvantis {
namespace {

// The cpu argument is the normalized figure and the raw one is set to twice that, so a test can
// tell which scale a row shows: 80 gives "80.0%" normalized and "160.0%" raw.
ProcessEntry process(std::int32_t pid, std::string name, double cpu, ProcessStatus status = ProcessStatus::running)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = std::move(name);
    entry.status = status;
    entry.cpuPercentRaw = cpu * 2;
    entry.cpuPercentNormalized = cpu;
    return entry;
}

// store is a reference into views, so views has to stay declared first: members are initialized in
// declaration order.
struct DashboardFixture : ::testing::Test {
    test::ViewStore views;
    TelemetryStore& store = *views.store;
    std::vector<std::string> calls;

    std::unique_ptr<MenuBarDashboardView> makeView()
    {
        auto view = std::make_unique<MenuBarDashboardView>(store, [this] { calls.push_back("openMain"); },
            [this] { calls.push_back("palette"); }, [this] { calls.push_back("dismiss"); }, nullptr);
        view->show();
        return view;
    }
};

TEST_F(DashboardFixture, TheTopRowsAreFixedWidgetsFilledInPlaceWithTheRightStateButton)
{
    auto view = makeView();
    TopProcessesSection* top = view->topProcesses();
    EXPECT_EQ(top->shownRows(), 0) << "no processes: the header alone";

    // Six entries for five rows, so the last must drop out. The others lead to different state
    // buttons.
    std::vector<ProcessEntry> six { process(4242, "<b>py&x", 80), process(1, "systemd", 40),
        process(900, "sleep", 30, ProcessStatus::stopped), process(901, "make", 20), process(902, "cc1plus", 10),
        process(903, "sixth", 5) };
    // 901 keeps the running status, so only this set can make its row offer Resume.
    store.setFrozenByOrvantisPIDs({ 901 });
    store.setTopCPUProcesses(six);
    view->refresh();
    // auto takes a copy of the list, so the later comparison sets these pointers against the ones
    // then in use; rows replaced by new widgets would fail it.
    const auto rows = top->rows();
    EXPECT_EQ(top->shownRows(), 5);
    EXPECT_EQ(rows[0]->nameText(), "<b>py&x");
    EXPECT_EQ(rows[0]->cpuText(), "80.0%") << "the normalized scale is on by default";
    EXPECT_EQ(rows[0]->state(), TopProcessRow::State::freeze);
    EXPECT_EQ(rows[1]->state(), TopProcessRow::State::none) << "a protected running process";
    EXPECT_TRUE(rows[1]->stateButton()->isHidden());
    EXPECT_FALSE(rows[1]->terminateButton()->isHidden());
    EXPECT_EQ(rows[2]->state(), TopProcessRow::State::resume) << "stopped by someone else";
    EXPECT_EQ(rows[3]->state(), TopProcessRow::State::resume) << "frozen by this program";
    EXPECT_EQ(rows[3]->stateButton()->toolTip(), "Resume");

    store.setUseNormalizedCPUScale(false);
    store.setTopCPUProcesses({ six[0], six[1], six[2] });
    view->refresh();
    EXPECT_EQ(top->rows(), rows) << "the same row widgets";
    EXPECT_EQ(top->shownRows(), 3);
    EXPECT_EQ(rows[0]->cpuText(), "160.0%");
}

TEST_F(DashboardFixture, ActionsThatBringAWindowForwardCloseThePopupFirst)
{
    auto view = makeView();
    view->topProcesses()->allButton()->click();
    EXPECT_EQ(store.selectedSection(), NavSection::processes);
    // Comparing the whole vector checks the order and that nothing else was called: a popup
    // dismissed after the window opened would fail.
    EXPECT_EQ(calls, (std::vector<std::string> { "dismiss", "openMain" }));

    calls.clear();
    view->footer()->paletteButton()->click();
    EXPECT_EQ(calls, (std::vector<std::string> { "dismiss", "palette" }));

    calls.clear();
    view->rebuildHostMenu();
    const QList<QAction*> items = view->hostMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), "This Computer (Local)");
    EXPECT_TRUE(items[1]->isSeparator());
    items[2]->trigger();
    EXPECT_EQ(calls, (std::vector<std::string> { "dismiss", "openMain" }));
    EXPECT_TRUE(store.isHostSheetPresented());
}

TEST_F(DashboardFixture, TheFooterFollowsTheHudAndTheClickThroughBoxShowsWhileEitherIsOn)
{
    auto view = makeView();
    FooterControls* footer = view->footer();
    EXPECT_EQ(footer->hudButton()->text(), "HUD PiP");
    EXPECT_TRUE(footer->clickThroughBox()->isHidden());
    footer->hudButton()->click();
    EXPECT_TRUE(store.isHudVisible());
    view->refresh();
    EXPECT_EQ(footer->hudButton()->text(), "Hide HUD");
    EXPECT_FALSE(footer->clickThroughBox()->isHidden());
    footer->clickThroughBox()->click();
    EXPECT_TRUE(store.hudClickThrough());

    store.setLanguageSetting(AppLanguage::polish);
    view->refresh();
    EXPECT_EQ(footer->hudButton()->text(), "Ukryj HUD");
    EXPECT_EQ(footer->paletteButton()->toolTip(), "Quick Zelkon (⌥Space)");
    EXPECT_EQ(view->hostNameLabel()->text(), "Ten komputer (Lokalnie)");
    footer->recordBox()->click();
    EXPECT_FALSE(store.recordFlightInBackground());
}

TEST(MenuBarDashboardLaunch, ClickThroughLeftOnShowsItsBoxWithTheHudHiddenUntilTurnedOff)
{
    test::ViewStore views;
    views.store->setHudClickThrough(true);
    // The next launch reads the saved setting.
    TelemetryStoreEnvironment environment;
    environment.settings = std::make_shared<QSettings>(
        QString::fromStdString((views.folder.path() / "settings.conf").string()), QSettings::IniFormat);
    environment.dataFolder = views.folder.path();
    environment.flightPersistence = false;
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    // Declared before the view so that it is destroyed after it, as the view works on this store.
    TelemetryStore relaunched(views.store->hardware(), std::move(environment));
    // Both conditions must hold for the test to mean anything: with the HUD visible the box would
    // show anyway.
    ASSERT_FALSE(relaunched.isHudVisible());
    ASSERT_TRUE(relaunched.hudClickThrough());
    MenuBarDashboardView view(relaunched, [] { }, [] { }, [] { }, nullptr);
    view.show();
    QCheckBox* box = view.footer()->clickThroughBox();
    EXPECT_FALSE(box->isHidden());
    EXPECT_TRUE(box->isChecked());
    box->click();
    view.refresh();
    EXPECT_FALSE(relaunched.hudClickThrough());
    EXPECT_TRUE(box->isHidden());
}

TEST_F(DashboardFixture, ThePortFieldFiltersAsItIsTypedAndKillSkipsAListenerWithNoSampledProcess)
{
    // Expected from this list: three rows while the field is empty, 8080 and 80 for " :80" (the
    // leading space is ignored), and both sshd entries for "SSH" (case is ignored).
    store.setListeningPorts({ ListeningPortEntry(4410, 8080, true, false, "127.0.0.1", "python3", "", false),
        ListeningPortEntry(977, 80, true, true, "::", "nginx", "", false),
        ListeningPortEntry(812, 22, true, false, "0.0.0.0", "sshd", "", false),
        ListeningPortEntry(813, 2222, true, false, "0.0.0.0", "sshd", "", false) });
    auto view = makeView();
    PortSearchSection* ports = view->portSearch();
    EXPECT_EQ(ports->shownRows(), 3);
    ports->field()->setText(QStringLiteral(" :80"));
    EXPECT_EQ(ports->shownRows(), 2);
    EXPECT_EQ(ports->rows()[0]->portText(), ":8080");
    ports->field()->setText(QStringLiteral("SSH"));
    EXPECT_EQ(ports->shownRows(), 2);
    // The store was given ports but no processes, so the row's PID has no entry to act on. The
    // click must end quietly, with neither a banner nor an error.
    ports->rows()[0]->killButton()->click();
    EXPECT_FALSE(store.terminationBanner());
    EXPECT_FALSE(store.actionErrorMessage());
}

TEST_F(DashboardFixture, AHiddenDashboardDoesNoWorkAndReadsTheStoreWhenShownAgain)
{
    auto view = makeView();
    CPUSnapshot cpu;
    cpu.totalPercent = 12.34;
    store.setCurrentCPU(cpu);
    // Store changes reach a visible view through the event loop, so the tile is read after this.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cpuTile()->accessibleName(), "CPU 12.3%");
    view->hide();
    cpu.totalPercent = 77;
    store.setCurrentCPU(cpu);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->cpuTile()->accessibleName(), "CPU 12.3%");
    view->show();
    // No events are processed after show(), so showing must itself bring the tile up to date.
    EXPECT_EQ(view->cpuTile()->accessibleName(), "CPU 77.0%");
}

}
}
