/*
 * Drives the menu commands of a real main window and reads the results from the store, the actions
 * and two call counters. The fixture builds store, window, menu bar and commands anew for each
 * test, and the tests find items by object name, not by title, since titles change with language
 * and state. Data goes both ways: triggering an item must change the store, and changing the store
 * must retitle, check or enable the items. The last test covers the about panel, which needs only
 * a store.
 */
#include "app/App/MenuCommands.hpp"

#include "app/App/AboutPanel.hpp"
#include "app/App/TextInputShortcutFilter.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/MainWindowView.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/app/support/ViewStore.hpp"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace orvantis
{
namespace
{

class MenuCommandsTest : public ::testing::Test
{
protected:
    // The language is fixed to English first, so the titles expected by the tests do not depend on
    // the machine. The two callbacks only count their calls, and the bar is filled before the
    // window takes it.
    void SetUp() override
    {
        store().setLanguageSetting(AppLanguage::english);
        window = std::make_unique<MainWindowView>(store(), [] { });
        auto* bar = new QMenuBar(window.get());
        commands = new MenuCommands(store(),
            { [this] { ++aboutCalls; }, [this] { ++paletteCalls; }, &quit }, *bar);
        window->setMenuBar(bar);
        // The text is set after the menus were built; they hold this very action, so it still
        // shows there.
        quit.setText(QStringLiteral("Quit Orvantis"));
    }

    TelemetryStore& store() { return *views.store; }
    // Looks the action up by its stable name. Most tests use the result without a null check, so a
    // renamed item must be renamed here as well.
    QAction* item(const char* name) const { return commands->action(QString::fromLatin1(name)); }

    // Members are destroyed in reverse order, so the window goes before the quit action and the
    // store that its menus use. Keep views and quit declared above window.
    test::ViewStore views;
    QAction quit;
    std::unique_ptr<MainWindowView> window;
    MenuCommands* commands = nullptr;
    int aboutCalls = 0;
    int paletteCalls = 0;
};

// One menu item with its expected titles, shortcut and effect. An empty key means that the item
// must have no shortcut.
struct ItemCase {
    const char* name;
    const char* english;
    const char* polish;
    QKeySequence key;
    // Checks what triggering the item wrote.
    std::function<bool(TelemetryStore&, int about, int palette)> wrote;
};

// The rows run in this order against one store, so each starts from what the earlier ones left.
// The about and palette counters must be exactly 1, which holds only while a single row triggers
// each of them.
std::vector<ItemCase> itemCases()
{
    // Builds the check for a navigation row, which needs only the section it should select.
    auto section = [](NavSection expected) {
        return [expected](TelemetryStore& s, int, int) { return s.selectedSection() == expected; };
    };
    // Toggles are checked for the state after one trigger: the items that start switched on, such
    // as keep running, expect false. A doubled ampersand in a title is how Qt writes a literal
    // one, since a single one marks a mnemonic. Rows with a null check only have to trigger
    // without harm.
    return {
        { "app.about", "About Orvantis", "O programie Orvantis", {}, [](TelemetryStore&, int about, int) { return about == 1; } },
        { "view.hardwareInfo", "Hardware Info", "Informacje o sprzęcie", QKeySequence("Ctrl+0"), section(NavSection::systemInfo) },
        { "view.overview", "Overview", "Przegląd", QKeySequence("Ctrl+1"), section(NavSection::overview) },
        { "view.processes", "Processes", "Procesy", QKeySequence("Ctrl+2"), section(NavSection::processes) },
        { "view.cpu", "CPU", "Procesor (CPU)", QKeySequence("Ctrl+3"), section(NavSection::cpu) },
        { "view.memory", "Memory", "Pamięć (RAM)", QKeySequence("Ctrl+4"), section(NavSection::memory) },
        { "view.gpu", "GPU", "GPU", QKeySequence("Ctrl+5"), section(NavSection::gpu) },
        { "view.disk", "Disk && SMART", "Dysk i SMART", QKeySequence("Ctrl+6"), section(NavSection::disk) },
        { "view.network", "Network && Ports", "Sieć i porty", QKeySequence("Ctrl+7"), section(NavSection::network) },
        { "view.sidebar", "Collapse Sidebar", "Zwiń panel boczny", QKeySequence("Ctrl+\\"),
            [](TelemetryStore& s, int, int) { return s.isSidebarCollapsed(); } },
        { "view.pause", "Pause Sampling", "Wstrzymaj próbkowanie", QKeySequence("Ctrl+P"),
            [](TelemetryStore& s, int, int) { return s.isPaused(); } },
        { "view.liveDockIcon", "Live App Icon (CPU / RAM)", "Animowana ikona aplikacji (CPU / RAM)", {},
            [](TelemetryStore& s, int, int) { return !s.liveDockIconEnabled(); } },
        { "view.quickZelkon", "Quick Zelkon (⌥Space)", "Quick Zelkon (⌥Space)", QKeySequence("Ctrl+Shift+Space"),
            [](TelemetryStore&, int, int palette) { return palette == 1; } },
        { "view.floatingHud", "Floating HUD PiP", "Pływający HUD PiP", QKeySequence("Ctrl+Shift+H"),
            [](TelemetryStore& s, int, int) { return s.isHudVisible(); } },
        { "view.hudClickThrough", "HUD Click-Through", "HUD Click-Through (przepuszczaj mysz)", {},
            [](TelemetryStore& s, int, int) { return s.hudClickThrough(); } },
        { "view.keepRunning", "Keep Running in Menu Bar", "Działaj w pasku menu po zamknięciu okna", {},
            [](TelemetryStore& s, int, int) { return !s.keepRunningInMenuBar(); } },
        { "view.recordFlight", "Record Flight Recorder in Background", "Nagrywaj Flight Recorder w tle", {},
            [](TelemetryStore& s, int, int) { return !s.recordFlightInBackground(); } },
        { "view.thisComputer", "This Computer (Local)", "Ten komputer (Lokalnie)", QKeySequence("Ctrl+Shift+1"),
            [](TelemetryStore& s, int, int) { return !s.activeRemoteHostID() && !s.connectionState().isRemote(); } },
        { "view.manageHosts", "Manage SSH Hosts…", "Zarządzaj hostami SSH…", QKeySequence("Ctrl+K"),
            [](TelemetryStore& s, int, int) { return s.isHostSheetPresented(); } },
        { "language.system", "System (EN)", "Systemowy (EN)", {},
            [](TelemetryStore& s, int, int) { return s.languageSetting() == AppLanguage::system; } },
        { "language.pl", "Polski", "Polski", {},
            [](TelemetryStore& s, int, int) { return s.languageSetting() == AppLanguage::polish; } },
        { "language.en", "English", "English", {},
            [](TelemetryStore& s, int, int) { return s.languageSetting() == AppLanguage::english; } },
        { "process.inspector", "Process Inspector", "Inspektor procesu", QKeySequence("Ctrl+I"),
            [](TelemetryStore& s, int, int) { return s.inspectedProcessID() == s.selectedProcessID(); } },
        { "process.reveal", "Reveal in File Manager", "Pokaż w menedżerze plików", {}, nullptr },
        { "process.endTask", "End Task", "Zakończ zadanie", QKeySequence("Ctrl+Backspace"), nullptr },
        { "process.forceQuit", "Force Quit", "Wymuś zakończenie", QKeySequence("Ctrl+Shift+Backspace"), nullptr },
    };
}

TEST_F(MenuCommandsTest, EveryItemHasItsTitlesKeyAndAction)
{
    // The Process items get a selected pid that is not in the process list: enabled, they act on nothing.
    ::setenv("LANGUAGE", "en", 1);
    for (const ItemCase& c : itemCases()) {
        // Adds the item's name to any failure below, as all rows share the same assertions.
        SCOPED_TRACE(c.name);
        QAction* action = item(c.name);
        ASSERT_NE(action, nullptr);
        if (QString::fromLatin1(c.name).startsWith(QLatin1String("process."))) {
            // Switching to this computer cleared the selection.
            store().setSelectedProcessID(4'000'000);
        }
        // Both languages are read from the same action, so the titles have to change in place.
        // Apart from the language rows, the trigger then happens in Polish.
        store().setLanguageSetting(AppLanguage::english);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.english));
        EXPECT_EQ(action->shortcut(), c.key) << action->shortcut().toString().toStdString();
        EXPECT_TRUE(action->isEnabled());
        store().setLanguageSetting(AppLanguage::polish);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.polish));
        // Back to English before a language item is triggered, so that choosing Polish has a
        // change to make. Left in Polish, its check would pass even if the item did nothing.
        if (QString::fromLatin1(c.name).startsWith(QLatin1String("language."))) {
            store().setLanguageSetting(AppLanguage::english);
        }
        action->trigger();
        // Reveal, end task and force quit have no check of their own; the two assertions after the
        // loop cover them.
        if (c.wrote) {
            EXPECT_TRUE(c.wrote(store(), aboutCalls, paletteCalls));
        }
    }
    EXPECT_EQ(store().actionErrorMessage(), std::nullopt) << "the Process items did nothing on a pid not listed";
    EXPECT_EQ(store().terminationBanner(), std::nullopt);
}

TEST_F(MenuCommandsTest, MenusInOrderWithTheUpdateItemAndTheSharedQuit)
{
    // These action pointers are read again after the language switch, so the menus must be
    // retitled and not rebuilt.
    QList<QAction*> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), "Orvantis");
    EXPECT_EQ(menus[1]->text(), "View");
    EXPECT_EQ(menus[2]->text(), "Process");
    const QList<QAction*> application = commands->applicationMenu()->actions();
    // The size is asserted before indexing, because a shorter list would make the accesses below
    // invalid.
    ASSERT_EQ(application.size(), 4);
    EXPECT_EQ(application[1]->text(), "Check for Updates…");
    EXPECT_TRUE(application[1]->isEnabled());
    EXPECT_TRUE(application[2]->isSeparator());
    // Compares pointers: the menu must hold the action passed in, not a copy with the same text.
    EXPECT_EQ(application[3], &quit);
    EXPECT_EQ(commands->languageMenu()->title(), "Language");
    EXPECT_EQ(commands->languagePicker()->title(), "Interface Language");

    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(menus[1]->text(), "Widok");
    EXPECT_EQ(menus[2]->text(), "Proces");
    EXPECT_EQ(commands->languageMenu()->title(), "Język");
    EXPECT_EQ(commands->languagePicker()->title(), "Język interfejsu");
    EXPECT_EQ(application[1]->text(), "Sprawdź aktualizacje…");
}

TEST_F(MenuCommandsTest, StateItemsNameTheirNextActionAndChecksFollowTheStore)
{
    // Both flags are set in the store and not through the menu, so the new titles show that the
    // items listen to the store.
    store().setIsSidebarCollapsed(true);
    store().setIsPaused(true);
    EXPECT_EQ(item("view.sidebar")->text(), "Expand Sidebar");
    EXPECT_EQ(item("view.pause")->text(), "Resume Sampling");
    store().setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(item("view.sidebar")->text(), "Rozwiń panel boczny");
    EXPECT_EQ(item("view.pause")->text(), "Wznów próbkowanie");
    // Sampling is paused here, so the same item that pauses now has to resume.
    item("view.pause")->trigger();
    EXPECT_FALSE(store().isPaused());

    // The HUD is shown before click-through is set, because hiding it clears that flag.
    store().setIsHudVisible(true);
    store().setHudClickThrough(true);
    EXPECT_TRUE(item("view.floatingHud")->isChecked());
    EXPECT_TRUE(item("view.hudClickThrough")->isChecked());
    // Hiding the HUD clears click-through in the store; the menu follows.
    item("view.floatingHud")->trigger();
    EXPECT_FALSE(item("view.hudClickThrough")->isChecked());
    // The language was set to Polish above through the store, so the check mark must have moved
    // there by itself.
    EXPECT_TRUE(item("language.pl")->isChecked());
    EXPECT_FALSE(item("language.en")->isChecked());
}

TEST_F(MenuCommandsTest, WithoutASelectionTheProcessMenuIsDisabled)
{
    // A fresh store has no selected process, so every entry of this menu must start disabled.
    for (QAction* action : commands->processMenu()->actions()) {
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    }
    // Selecting a pid is enough to enable the items, and clearing it must disable them again.
    store().setSelectedProcessID(42);
    EXPECT_TRUE(item("process.forceQuit")->isEnabled());
    store().setSelectedProcessID(std::nullopt);
    EXPECT_FALSE(item("process.endTask")->isEnabled());
}

TEST_F(MenuCommandsTest, TicksChangeNoWidgetAndNoItem)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Work left over from showing the window is finished before the baseline is taken; otherwise
    // it would count as a change caused by the ticks.
    QCoreApplication::processEvents();
    const auto widgetsBefore = QApplication::allWidgets();
    QStringList textsBefore;
    for (QMenu* menu : { commands->applicationMenu(), commands->viewMenu(), commands->processMenu() }) {
        for (QAction* action : menu->actions()) {
            textsBefore << action->text();
        }
    }
    const QRect barBefore = window->menuBar()->geometry();
    for (int tick = 0; tick < 100; ++tick) {
        TelemetryTickBundle bundle;
        // The load runs from 10 to 59 and then again from 10: tick 49 gives 59 and tick 50 gives
        // 10. Neighbouring ticks always differ, so no tick can be skipped as unchanged.
        bundle.cpu = test::cpuSample(10 + tick % 50);
        store().applyBackendTick(store().sessionGeneration(), bundle, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        // Events run after each tick, so deferred updates happen inside the loop and not after the
        // comparison.
        QCoreApplication::processEvents();
    }
    // Compares the number of widgets in the whole application, so one created per tick and kept
    // would show up as 100 more.
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore.size());
    EXPECT_EQ(window->menuBar()->geometry(), barBefore);
    QStringList textsAfter;
    for (QMenu* menu : { commands->applicationMenu(), commands->viewMenu(), commands->processMenu() }) {
        for (QAction* action : menu->actions()) {
            textsAfter << action->text();
        }
    }
    EXPECT_EQ(textsAfter, textsBefore);
}

TEST_F(MenuCommandsTest, TheMenuBarComesOnTopOfTheMinimumContent)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // At the smallest allowed size the content area must still get its full minimum, so the bar
    // may not take its height from it.
    window->resize(window->minimumSizeHint());
    QCoreApplication::processEvents();
    EXPECT_GE(window->centralWidget()->width(), 1080);
    EXPECT_GE(window->centralWidget()->height(), 700);
    // Means at least 700 plus the bar: with a bar of 22 the hint must be above 721, so 722 passes.
    EXPECT_GT(window->minimumSizeHint().height(), 700 + window->menuBar()->height() - 1);
}

TEST_F(MenuCommandsTest, EditingKeysInATextFieldStayWithTheField)
{
    TextInputShortcutFilter filter;
    // Installed on the application, the filter sees key events for every widget, including the
    // field added below.
    qApp->installEventFilter(&filter);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Above the page, which Ctrl+3 replaces.
    auto* field = new QLineEdit(window->page()->parentWidget());
    window->detailColumn()->insertWidget(0, field);
    field->setText(QStringLiteral("alpha beta"));
    field->show();
    field->setFocus();
    // Key clicks reach the field and its shortcuts as in real use only when the window is active
    // and the field has focus, so the test waits for the focus.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    int endTasks = 0;
    QObject::connect(item("process.endTask"), &QAction::triggered, [&] { ++endTasks; });
    // A selection enables End Task. Without it the shortcut could not fire, and the zero expected
    // below would prove nothing.
    store().setSelectedProcessID(42);

    // This key is also the End Task shortcut. In the field it deletes the last word, so "alpha
    // beta" becomes "alpha " and the task stays.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "alpha ");
    // The next two keys belong to Force Quit and Manage SSH Hosts; the count below covers End Task
    // only, and the sheet flag covers the second.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(endTasks, 0);
    EXPECT_FALSE(store().isHostSheetPresented());
    // Program keys still work from the field.
    QTest::keyClick(field, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(store().selectedSection(), NavSection::cpu);

    // Elsewhere the same key ends the task.
    field->clearFocus();
    window->setFocus();
    // The counterpart to the zero above: the same key now triggers the action, so it was the field
    // that held it back.
    QTest::keyClick(window.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(endTasks, 1);
    qApp->removeEventFilter(&filter);
}

TEST(AboutPanelTest, ShowsVersionCreditsAndRightsInTheInterfaceLanguage)
{
    test::ViewStore views;
    views.store->setLanguageSetting(AppLanguage::english);
    AboutPanel panel(*views.store);
    EXPECT_FALSE(panel.isModal());
    EXPECT_EQ(panel.windowTitle(), "About Orvantis");
    EXPECT_TRUE(panel.versionLabel()->text().startsWith("Version "));
    EXPECT_TRUE(panel.creditsLabel()->text().contains("vexmoor"));
    EXPECT_EQ(panel.rightsLabel()->text(), "© vexmoor. All rights reserved.");
    // The open panel has to translate its texts in place; it is not built again.
    views.store->setLanguageSetting(AppLanguage::polish);
    EXPECT_EQ(panel.windowTitle(), "O programie Orvantis");
    EXPECT_TRUE(panel.versionLabel()->text().startsWith("Wersja "));
    EXPECT_EQ(panel.rightsLabel()->text(), "© vexmoor. Wszelkie prawa zastrzeżone.");
}

}
}
