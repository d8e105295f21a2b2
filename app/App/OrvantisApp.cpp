#include "app/App/OrvantisApp.hpp"

#include "app/App/AboutPanel.hpp"
#include "app/App/AppDelegate.hpp"
#include "app/App/MenuCommands.hpp"
#include "app/App/MenuBarExtra.hpp"
#include "app/App/QuitSignals.hpp"
#include "app/App/TextInputShortcutFilter.hpp"
#include "app/Services/GlobalHotKeyManager.hpp"
#include "app/State/BackgroundThreads.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/HUD/FloatingHUDController.hpp"
#include "app/Views/MainWindowView.hpp"
#include "app/Views/QuickZelkon/QuickZelkonPanelController.hpp"
#include "core/Models/HardwareInfo.hpp"

#include <QApplication>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace orvantis
{

namespace
{

constexpr std::chrono::milliseconds backgroundStopBound(500);

}

OrvantisApp::OrvantisApp(AppDelegate& delegate, QObject* parent)
    : QObject(parent)
    , delegate_(delegate)
{
    quitAction_.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_.setShortcutContext(Qt::WindowShortcut);
    quitAction_.setMenuRole(QAction::QuitRole);
    connect(&quitAction_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

OrvantisApp::~OrvantisApp()
{
    delete mainWindow_;
    delete aboutPanel_;
    menuBarExtra_.reset();
    // The panel's content reads the store, which ends with this object.
    if (store_)
        store_->onHudSettingsChanged = nullptr;
    FloatingHUDController::shared().reset();
}

int OrvantisApp::run(QApplication& application)
{
    AppDelegate delegate;
    if (!delegate.applicationWillFinishLaunching()) {
        return delegate.exitCode();
    }
    QuitSignals quitSignals;
    quitSignals.install();
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &application, &QCoreApplication::quit);
    // Closing the window decides by the keep-running rule, not by Qt's default.
    application.setQuitOnLastWindowClosed(false);
    TextInputShortcutFilter textInputKeys;
    application.installEventFilter(&textInputKeys);

    OrvantisApp app(delegate);
    delegate.applicationDidFinishLaunching();
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app,
        [&delegate, &app] { delegate.applicationWillTerminate(app.storeIfMade()); });
    app.showScenes();
    const int status = application.exec();
    // The quit work has run by now. Jobs are asked to stop and get a short wait; one that does not
    // end (a child process stuck in the kernel, say) must not keep the program on screen.
    if (!stopBackgroundWork(backgroundStopBound)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

TelemetryStore& OrvantisApp::store()
{
    if (!store_) {
        store_ = std::make_unique<TelemetryStore>(HardwareInfo::detect());
        // Mirrored again by every start-up task; set here too so a window closed before its start-up
        // task has run follows the saved setting.
        AppDelegate::keepRunningInMenuBar = store_->keepRunningInMenuBar();
        connect(store_.get(), &TelemetryStore::languageSettingChanged, this, &OrvantisApp::refreshQuitText);
        // The update's hand-over: quit even when the program keeps running in the tray, through the
        // normal quit so the quit work still runs.
        store_->quitForUpdate = [] {
            AppDelegate::isUpdating = true;
            QCoreApplication::quit();
        };
        refreshQuitText();
    }
    return *store_;
}

void OrvantisApp::showScenes()
{
    openMainWindow();
    menuBarExtra_ = std::make_unique<MenuBarExtra>(
        store(), &quitAction_, [this] { reopenMainWindow(); }, [this] { toggleQuickZelkon(); });
}

void OrvantisApp::refreshQuitText()
{
    quitAction_.setText(QString::fromUtf8(store_->text("Zakończ Orvantis", "Quit Orvantis").data()));
}

void OrvantisApp::openMainWindow()
{
    TelemetryStore& shared = store();
    auto* window = new MainWindowView(shared, [this] { reopenMainWindow(); });
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->addAction(&quitAction_);
    auto* menuBar = new QMenuBar(window);
    new MenuCommands(shared,
        { [this] { showAboutPanel(); }, [this] { toggleQuickZelkon(); }, &quitAction_,
            [this] { reopenMainWindow(); } },
        *menuBar);
    window->setMenuBar(menuBar);
    mainWindow_ = window;
    connect(window, &MainWindowView::appeared, this, [this, window] {
        store().setIsMainWindowVisible(true);
        // The start-up task runs once per new window content, after it is on screen.
        QTimer::singleShot(0, window, [this] { runStartUpTask(); });
    });
    connect(window, &MainWindowView::disappeared, this, [this] {
        store().setIsMainWindowVisible(false);
        // The main window is the only regular window (the palette, the HUD and the popup are panels), so
        // its closing is the last window closing; Qt's own rule would count the tray icon's window too.
        if (AppDelegate::applicationShouldTerminateAfterLastWindowClosed()) {
            QCoreApplication::quit();
        }
    });
    window->show();
}

void OrvantisApp::runStartUpTask()
{
    if (AppDelegate::isDuplicateInstance) {
        return;
    }
    AppDelegate::onReopenMainWindow = [this] { reopenMainWindow(); };
    if (AppDelegate::takePendingReopen()) {
        reopenMainWindow();
    }
    TelemetryStore& shared = store();
    AppDelegate::keepRunningInMenuBar = shared.keepRunningInMenuBar();
    shared.onKeepRunningInMenuBarChanged = [](bool keep) { AppDelegate::keepRunningInMenuBar = keep; };
    GlobalHotKeyManager::shared().registerOptionSpace([this] { toggleQuickZelkon(); });
    shared.start();
    FloatingHUDController::shared().sync(shared, [this] { reopenMainWindow(); });
    shared.onHudSettingsChanged = [this] {
        FloatingHUDController::shared().sync(store(), [this] { reopenMainWindow(); });
    };
}

void OrvantisApp::reopenMainWindow()
{
    if (MainWindowView* window = mainWindow_) {
        if (window->isMinimized()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        }
        window->show();
        window->raise();
        window->activateWindow();
    } else {
        openMainWindow();
        mainWindow_->raise();
        mainWindow_->activateWindow();
    }
    store().setIsMainWindowVisible(true);
}

AboutPanel* OrvantisApp::aboutPanel() const
{
    return aboutPanel_;
}

void OrvantisApp::showAboutPanel()
{
    // Not tied to the main window: About neither opens nor raises it.
    if (!aboutPanel_) {
        aboutPanel_ = new AboutPanel(store());
    }
    aboutPanel_->present();
}

void OrvantisApp::toggleQuickZelkon()
{
    QuickZelkonPanelController::shared().toggle(
        store(), [this] { reopenMainWindow(); },
        [this] { store().setIsHudVisible(!store().isHudVisible()); });
}

}
