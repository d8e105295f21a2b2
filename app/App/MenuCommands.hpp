#pragma once

#include "core/Localization/AppLanguage.hpp"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <string_view>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace orvantis
{

class TelemetryStore;

// The menus of one main window: the application menu (About, Check for Updates…, Quit), View and
// Process. Built once; titles, checks and enabled states follow the store's signals. Every item writes
// the store or calls a shell action; the Linux keys stand in for the Mac ones (Ctrl for Command, Alt for
// Option).
class MenuCommands final : public QObject
{
    Q_OBJECT

public:
    struct ShellActions {
        std::function<void()> showAbout;
        std::function<void()> toggleQuickZelkon;
        // The application's one Quit action, shared with the tray menu.
        QAction* quit = nullptr;
        // Brings the main window back (shown, raised, active) before its update sheet opens.
        std::function<void()> reopenMainWindow = {};
    };

    // Fills `bar` and lives as long as it does.
    MenuCommands(TelemetryStore& store, ShellActions actions, QMenuBar& bar);

    QMenu* applicationMenu() const { return applicationMenu_; }
    QMenu* viewMenu() const { return viewMenu_; }
    QMenu* processMenu() const { return processMenu_; }
    QMenu* languageMenu() const { return languageMenu_; }
    QMenu* languagePicker() const { return languagePicker_; }
    // The item of that object name ("view.cpu", "process.endTask", …), or null.
    QAction* action(const QString& name) const;

private:
    QAction* addItem(QMenu* menu, const char* name, QKeySequence shortcut, std::function<void()> run);
    QAction* addToggle(QMenu* menu, const char* name, std::function<void(bool)> write);
    void refreshTitles();
    void refreshChecks();
    void refreshProcessItems();
    QAction* languageAction(AppLanguage language) const;
    QString text(std::string_view polish, std::string_view english) const;

    TelemetryStore& store_;
    ShellActions actions_;
    QMenuBar& bar_;
    QMenu* applicationMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QMenu* processMenu_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    QMenu* languagePicker_ = nullptr;
    QActionGroup* languageGroup_ = nullptr;
};

}
