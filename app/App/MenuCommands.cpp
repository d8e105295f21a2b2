/*
 * Builds the menu bar of a window and keeps it in step with the telemetry store. Items are created
 * without titles and found again by object name, which links the title table, the refresh methods
 * and outside callers. A user's choice goes one way, through the triggered signal into the store
 * or a shell action. The store's change signals come back the other way and rewrite titles, check
 * marks and enabled states. The constructor must create the items before the first refresh,
 * because several lookups are used without a null check.
 */
#include "app/App/MenuCommands.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <array>

namespace orvantis
{

namespace
{

// One row of the title table. The name must match the object name given to addItem or addToggle
// exactly; a row that matches no item is skipped silently in refreshTitles, and the item stays
// without a title.
struct ItemTitle {
    const char* name;
    const char* polish;
    const char* english;
};

// The items whose title does not depend on a state.
constexpr std::array fixedTitles {
    ItemTitle { "app.about", "O programie Orvantis", "About Orvantis" },
    ItemTitle { "app.checkForUpdates", "Sprawdź aktualizacje…", "Check for Updates…" },
    ItemTitle { "view.hardwareInfo", "Informacje o sprzęcie", "Hardware Info" },
    ItemTitle { "view.overview", "Przegląd", "Overview" },
    ItemTitle { "view.processes", "Procesy", "Processes" },
    ItemTitle { "view.cpu", "Procesor (CPU)", "CPU" },
    ItemTitle { "view.memory", "Pamięć (RAM)", "Memory" },
    ItemTitle { "view.gpu", "GPU", "GPU" },
    ItemTitle { "view.disk", "Dysk i SMART", "Disk & SMART" },
    ItemTitle { "view.network", "Sieć i porty", "Network & Ports" },
    ItemTitle { "view.liveDockIcon", "Animowana ikona aplikacji (CPU / RAM)", "Live App Icon (CPU / RAM)" },
    ItemTitle { "view.quickZelkon", "Quick Zelkon (⌥Space)", "Quick Zelkon (⌥Space)" },
    ItemTitle { "view.floatingHud", "Pływający HUD PiP", "Floating HUD PiP" },
    ItemTitle { "view.hudClickThrough", "HUD Click-Through (przepuszczaj mysz)", "HUD Click-Through" },
    ItemTitle { "view.keepRunning", "Działaj w pasku menu po zamknięciu okna", "Keep Running in Menu Bar" },
    ItemTitle { "view.recordFlight", "Nagrywaj Flight Recorder w tle", "Record Flight Recorder in Background" },
    ItemTitle { "view.thisComputer", "Ten komputer (Lokalnie)", "This Computer (Local)" },
    ItemTitle { "view.manageHosts", "Zarządzaj hostami SSH…", "Manage SSH Hosts…" },
    ItemTitle { "process.inspector", "Inspektor procesu", "Process Inspector" },
    ItemTitle { "process.reveal", "Pokaż w menedżerze plików", "Reveal in File Manager" },
    ItemTitle { "process.endTask", "Zakończ zadanie", "End Task" },
    ItemTitle { "process.forceQuit", "Wymuś zakończenie", "Force Quit" },
};

// One row for each section item. The order of the rows is the order in the View menu, and the key
// is combined with Ctrl when the item is made, so the row holds the plain key.
struct SectionItem {
    const char* name;
    NavSection section;
    int key;
};

constexpr std::array sectionItems {
    SectionItem { "view.overview", NavSection::overview, Qt::Key_1 },
    SectionItem { "view.processes", NavSection::processes, Qt::Key_2 },
    SectionItem { "view.cpu", NavSection::cpu, Qt::Key_3 },
    SectionItem { "view.memory", NavSection::memory, Qt::Key_4 },
    SectionItem { "view.gpu", NavSection::gpu, Qt::Key_5 },
    SectionItem { "view.disk", NavSection::disk, Qt::Key_6 },
    SectionItem { "view.network", NavSection::network, Qt::Key_7 },
};

// Menus read "&" as the mark of a mnemonic.
QString menuTitle(std::string_view text)
{
    return OutsideText::title(text);
}

}

// Creates the menus in the order they appear, then connects the store's signals, then runs each
// refresh once to fill in what the items still lack. The bar is the QObject parent, so it deletes
// this object, and the store must outlive both because the handlers keep a reference to it.
MenuCommands::MenuCommands(TelemetryStore& store, ShellActions actions, QMenuBar& bar)
    : QObject(&bar)
    , store_(store)
    , actions_(std::move(actions))
    , bar_(bar)
{
    applicationMenu_ = bar.addMenu(QStringLiteral("Orvantis"));
    applicationMenu_->setObjectName(QStringLiteral("menu.application"));
    addItem(applicationMenu_, "app.about", {}, [this] {
        // An empty std::function throws when called, so the shell actions that may be left unset
        // are tested first.
        if (actions_.showAbout) {
            actions_.showAbout();
        }
    });
    addItem(applicationMenu_, "app.checkForUpdates", {}, [this] {
        // The window comes back before the sheet is asked for, since the sheet belongs to it.
        if (actions_.reopenMainWindow) {
            actions_.reopenMainWindow();
        }
        store_.openUpdateSheetAndCheck();
    });
    applicationMenu_->addSeparator();
    // This action is made elsewhere and only added here, so it keeps its own text, key and
    // handler, and the refresh methods have no entry for it.
    if (actions_.quit) {
        applicationMenu_->addAction(actions_.quit);
    }

    // The title stays empty until refreshTitles sets it in the current language.
    viewMenu_ = bar.addMenu(QString());
    viewMenu_->setObjectName(QStringLiteral("menu.view"));
    addItem(viewMenu_, "view.hardwareInfo", QKeySequence(Qt::CTRL | Qt::Key_0),
        [this] { store_.setSelectedSection(NavSection::systemInfo); });
    viewMenu_->addSeparator();
    for (const SectionItem& item : sectionItems) {
        const NavSection section = item.section;
        // The row for memory, for example, becomes an item named view.memory with Ctrl+4. The
        // handler holds its own copy of the section, so it does not depend on the loop.
        addItem(viewMenu_, item.name, QKeySequence(Qt::CTRL | item.key),
            [this, section] { store_.setSelectedSection(section); });
    }
    viewMenu_->addSeparator();
    // The state is read when the item is triggered, not when it is built, so each use flips the
    // current value.
    addItem(viewMenu_, "view.sidebar", QKeySequence(Qt::CTRL | Qt::Key_Backslash),
        [this] { store_.setIsSidebarCollapsed(!store_.isSidebarCollapsed()); });
    addItem(viewMenu_, "view.pause", QKeySequence(Qt::CTRL | Qt::Key_P),
        [this] { store_.setIsPaused(!store_.isPaused()); });
    addToggle(viewMenu_, "view.liveDockIcon", [this](bool on) { store_.setLiveDockIconEnabled(on); });
    viewMenu_->addSeparator();
    addItem(viewMenu_, "view.quickZelkon", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), [this] {
        if (actions_.toggleQuickZelkon) {
            actions_.toggleQuickZelkon();
        }
    });
    // addToggle takes no shortcut, so the key is set on the action it returns.
    addToggle(viewMenu_, "view.floatingHud", [this](bool on) { store_.setIsHudVisible(on); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    addToggle(viewMenu_, "view.hudClickThrough", [this](bool on) { store_.setHudClickThrough(on); });
    addToggle(viewMenu_, "view.keepRunning", [this](bool on) { store_.setKeepRunningInMenuBar(on); });
    addToggle(viewMenu_, "view.recordFlight", [this](bool on) { store_.setRecordFlightInBackground(on); });
    viewMenu_->addSeparator();
    addItem(viewMenu_, "view.thisComputer", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1),
        [this] { store_.switchToLocal(); });
    addItem(viewMenu_, "view.manageHosts", QKeySequence(Qt::CTRL | Qt::Key_K),
        [this] { store_.setIsHostSheetPresented(true); });
    viewMenu_->addSeparator();
    languageMenu_ = viewMenu_->addMenu(QString());
    languageMenu_->setObjectName(QStringLiteral("menu.language"));
    languagePicker_ = languageMenu_->addMenu(QString());
    languagePicker_->setObjectName(QStringLiteral("menu.interfaceLanguage"));
    languageGroup_ = new QActionGroup(this);
    // Exclusive means that choosing one language unchecks the one before it.
    languageGroup_->setExclusive(true);
    for (const AppLanguage language : allAppLanguages) {
        // This string lives for one pass of the loop; addToggle copies it into the object name
        // before returning.
        const std::string name = "language." + std::string(rawValue(language));
        QAction* option = addToggle(languagePicker_, name.c_str(), [this, language](bool on) {
            // Only the option that ends up checked writes the setting. The one the group unchecks
            // changes state without a triggered signal, so it does not reach this handler.
            if (on) {
                store_.setLanguageSetting(language);
            }
        });
        languageGroup_->addAction(option);
    }

    processMenu_ = bar.addMenu(QString());
    processMenu_->setObjectName(QStringLiteral("menu.process"));
    addItem(processMenu_, "process.inspector", QKeySequence(Qt::CTRL | Qt::Key_I), [this] {
        // The items are disabled without a selection, but the store is asked again at the moment
        // of use and an empty answer does nothing.
        if (const auto pid = store_.selectedProcessID()) {
            store_.inspectProcess(*pid);
        }
    });
    addItem(processMenu_, "process.reveal", {}, [this] {
        if (const auto entry = store_.selectedProcess()) {
            store_.revealInFinder(*entry);
        }
    });
    processMenu_->addSeparator();
    addItem(processMenu_, "process.endTask", QKeySequence(Qt::CTRL | Qt::Key_Backspace), [this] {
        if (const auto entry = store_.selectedProcess()) {
            // End Task and Force Quit share this call and differ only in the last argument: false
            // here, true for Force Quit.
            store_.terminateProcess(*entry, false);
        }
    });
    // Ctrl+Alt+Backspace ends the X server where that is enabled, so Force Quit takes Shift instead of Alt.
    addItem(processMenu_, "process.forceQuit", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backspace), [this] {
        if (const auto entry = store_.selectedProcess()) {
            store_.terminateProcess(*entry, true);
        }
    });

    // A language change alters both the words and which language option carries the check mark, so
    // both refreshes run.
    connect(&store_, &TelemetryStore::languageSettingChanged, this, [this] {
        refreshTitles();
        refreshChecks();
    });
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, &MenuCommands::refreshTitles);
    connect(&store_, &TelemetryStore::isPausedChanged, this, &MenuCommands::refreshTitles);
    // The list compiles only while these signals have the same parameter types. A signal with a
    // different signature needs its own connect.
    for (const auto signal : { &TelemetryStore::liveDockIconEnabledChanged, &TelemetryStore::isHudVisibleChanged,
             &TelemetryStore::hudClickThroughChanged, &TelemetryStore::keepRunningInMenuBarChanged,
             &TelemetryStore::recordFlightInBackgroundChanged }) {
        connect(&store_, signal, this, &MenuCommands::refreshChecks);
    }
    connect(&store_, &TelemetryStore::selectedProcessIDChanged, this, &MenuCommands::refreshProcessItems);
    // The connections report later changes only, so the starting state is read here once.
    refreshTitles();
    refreshChecks();
    refreshProcessItems();
}

// Searches the direct items of each listed menu and returns the first match. The Language menu is
// left out because it holds nothing but the picker submenu, whose options are searched. Items in a
// new menu are not found until that menu joins this list.
QAction* MenuCommands::action(const QString& name) const
{
    for (QMenu* menu : { applicationMenu_, viewMenu_, processMenu_, languagePicker_ }) {
        for (QAction* item : menu->actions()) {
            if (item->objectName() == name) {
                return item;
            }
        }
    }
    return nullptr;
}

// The menu owns the new action, and the connection ends with this object. An empty shortcut leaves
// the item without a key. Window context means the key works while the window holding the menu is
// active.
QAction* MenuCommands::addItem(QMenu* menu, const char* name, QKeySequence shortcut, std::function<void()> run)
{
    QAction* item = menu->addAction(QString());
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(shortcut);
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return item;
}

QAction* MenuCommands::addToggle(QMenu* menu, const char* name, std::function<void(bool)> write)
{
    QAction* item = menu->addAction(QString());
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    item->setShortcutContext(Qt::WindowShortcut);
    // The store is written on triggered, not on toggled. setChecked, which refreshChecks uses,
    // emits toggled but not triggered, so copying the store's state into the menu does not write
    // it back.
    connect(item, &QAction::triggered, this, [write = std::move(write)](bool on) { write(on); });
    return item;
}

// Rebuilds the name the constructor gave the option, "language." followed by the raw value. The
// refresh methods use the result without a null check, which holds because the constructor makes
// an option for each entry of allAppLanguages.
QAction* MenuCommands::languageAction(AppLanguage language) const
{
    const std::string_view raw = rawValue(language);
    return action(QStringLiteral("language.") + QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
}

QString MenuCommands::text(std::string_view polish, std::string_view english) const
{
    return menuTitle(store_.text(polish, english));
}

// Sets titles from three sources: the fixed table, the two items whose wording depends on a store
// state, and the language names. It is cheap to repeat and depends on no earlier call, so any of
// the connected signals can run it whole.
void MenuCommands::refreshTitles()
{
    viewMenu_->setTitle(text("Widok", "View"));
    processMenu_->setTitle(text("Proces", "Process"));
    languageMenu_->setTitle(text("Język", "Language"));
    languagePicker_->setTitle(text("Język interfejsu", "Interface Language"));
    for (const ItemTitle& title : fixedTitles) {
        if (QAction* item = action(QString::fromLatin1(title.name))) {
            item->setText(text(title.polish, title.english));
        }
    }
    // The sidebar and sampling items name what their key does next.
    action(QStringLiteral("view.sidebar"))
        ->setText(store_.isSidebarCollapsed() ? text("Rozwiń panel boczny", "Expand Sidebar")
                                              : text("Zwiń panel boczny", "Collapse Sidebar"));
    action(QStringLiteral("view.pause"))
        ->setText(store_.isPaused() ? text("Wznów próbkowanie", "Resume Sampling")
                                    : text("Wstrzymaj próbkowanie", "Pause Sampling"));
    // The names are written in the language now in use, so they change along with the other
    // titles.
    for (const AppLanguage language : allAppLanguages) {
        languageAction(language)
            ->setText(menuTitle(displayName(language, store_.lang())));
    }
}

// Copies the store's values onto the toggles, so a setting changed elsewhere shows here too. A new
// toggle needs a line here and its change signal in the constructor's list.
void MenuCommands::refreshChecks()
{
    action(QStringLiteral("view.liveDockIcon"))->setChecked(store_.liveDockIconEnabled());
    action(QStringLiteral("view.floatingHud"))->setChecked(store_.isHudVisible());
    action(QStringLiteral("view.hudClickThrough"))->setChecked(store_.hudClickThrough());
    action(QStringLiteral("view.keepRunning"))->setChecked(store_.keepRunningInMenuBar());
    action(QStringLiteral("view.recordFlight"))->setChecked(store_.recordFlightInBackground());
    for (const AppLanguage language : allAppLanguages) {
        languageAction(language)
            ->setChecked(store_.languageSetting() == language);
    }
}

// The whole menu acts on the selected process, so it is switched as one, separator included. A
// disabled action also ignores its shortcut, so Ctrl+Backspace does nothing while no process is
// selected.
void MenuCommands::refreshProcessItems()
{
    const bool hasSelection = store_.selectedProcessID().has_value();
    for (QAction* item : processMenu_->actions()) {
        item->setEnabled(hasSelection);
    }
}

}
