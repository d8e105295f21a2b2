#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>

#include "app/Views/MainWindowView.hpp"

#include <memory>

class QApplication;

namespace orvantis
{

class AboutPanel;
class AppDelegate;
class MenuBarExtra;
class TelemetryStore;

// The application: its one store, the main window and the menu-bar extra, and the two shell actions the
// other parts call back into (bring the main window forward, open or close the quick palette).
class OrvantisApp final : public QObject
{
    Q_OBJECT

public:
    explicit OrvantisApp(AppDelegate& delegate, QObject* parent = nullptr);
    ~OrvantisApp() override;

    // Runs the whole program over a constructed QApplication: single-instance check, scenes, event loop
    // and the work at quit. Returns the exit status.
    static int run(QApplication& application);

    // The store, made on first use from this machine's detection.
    TelemetryStore& store();
    TelemetryStore* storeIfMade() const { return store_.get(); }

    // Builds the two scenes: the main window and the menu-bar extra.
    void showScenes();

    void reopenMainWindow();
    void toggleQuickZelkon();
    void showAboutPanel();
    AboutPanel* aboutPanel() const;

    MainWindowView* mainWindow() const { return mainWindow_; }
    QAction& quitAction() { return quitAction_; }

private:
    void openMainWindow();
    void runStartUpTask();
    void refreshQuitText();

    AppDelegate& delegate_;
    std::unique_ptr<TelemetryStore> store_;
    QPointer<MainWindowView> mainWindow_;
    QPointer<AboutPanel> aboutPanel_;
    std::unique_ptr<MenuBarExtra> menuBarExtra_;
    QAction quitAction_;
};

}
