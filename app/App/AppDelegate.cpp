/*
 * Ties the program's start and quit to its claim on being the single running copy. The claim
 * decides whether a launch goes on; a launch that does then settles an interrupted update and
 * begins to pass on reopen requests. Those requests meet the main window through static state: the
 * hook runs if it is installed, otherwise a flag waits to be taken. At quit the claim is given up
 * last.
 */
#include "app/App/AppDelegate.hpp"

#include "app/App/QuitWork.hpp"
#include "app/Services/GlobalHotKeyManager.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Services/DataFolder.hpp"
#include "core/Services/FrozenProcessJournal.hpp"
#include "core/Updates/InterruptedSwap.hpp"
#include "core/Updates/UpdateWorkFolder.hpp"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <utility>

namespace orvantis
{

AppDelegate::AppDelegate(QString instanceFolder, QObject* parent)
    : QObject(parent)
    , instance_(std::move(instanceFolder))
{
}

bool AppDelegate::applicationWillFinishLaunching()
{
    switch (instance_.claim()) {
    case SingleInstance::Role::primary:
        return true;
    case SingleInstance::Role::duplicate:
        isDuplicateInstance = true;
        exitCode_ = 0;
        return false;
    case SingleInstance::Role::unanswered:
        std::fprintf(
            stderr, "Orvantis: another copy is running but does not answer; try again when it has quit.\n");
        exitCode_ = 1;
        return false;
    case SingleInstance::Role::unavailable:
        // Without a private runtime folder there is no way to find another copy: run on alone.
        std::fprintf(stderr,
            "Orvantis: no private runtime folder at %s; another copy will not be detected.\n",
            qPrintable(instance_.folder()));
        return true;
    }
    return true;
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (isDuplicateInstance) {
        return;
    }
    // With the signal ignored, a write to a closed pipe or socket fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The only copy running: what a killed update swap left is sorted out before anything else.
    const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
    // Two levels up from the executable: /opt/Orvantis.app/bin/orvantis gives /opt/Orvantis.app.
    // If that folder does not end in .app, an empty path is passed on instead.
    const std::filesystem::path bundle = program.parent_path().parent_path();
    resolveInterruptedSwap(
        bundle.extension() == ".app" ? bundle : std::filesystem::path(), updatesRootLocation(), program);
    // Served as its own main-thread task, after the event that carried it.
    connect(&instance_, &SingleInstance::reopenRequested, this,
        [] { QTimer::singleShot(0, QCoreApplication::instance(), &AppDelegate::requestReopen); });
    listening_ = true;
}

void AppDelegate::requestReopen()
{
    if (onReopenMainWindow) {
        onReopenMainWindow();
    } else {
        pendingReopen_ = true;
    }
}

bool AppDelegate::takePendingReopen()
{
    return std::exchange(pendingReopen_, false);
}

std::function<bool()> AppDelegate::hasTrayHost = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    // The tray is asked last, so hasTrayHost runs only when neither flag has already settled the
    // answer.
    return isUpdating || !keepRunningInMenuBar || !hasTrayHost();
}

// The order matters: reopen requests stop first, so none is taken up during quit, and the claim is
// held until the quit work is done, so no new primary starts alongside it. Without a store, a
// journal opened from the data folder takes its place and there is no flight recorder to pass.
void AppDelegate::applicationWillTerminate(TelemetryStore* store)
{
    if (isDuplicateInstance) {
        return;
    }
    if (listening_) {
        disconnect(&instance_, &SingleInstance::reopenRequested, this, nullptr);
        listening_ = false;
    }
    GlobalHotKeyManager::shared().unregister();
    if (store) {
        runQuitWork(store->frozenJournal(), &store->flightRecorder());
    } else if (auto folder = orvantisDataFolder()) {
        FrozenProcessJournal journal(*folder);
        runQuitWork(journal, nullptr);
    }
    // A launch from now on starts a new primary instead of calling this quitting copy.
    instance_.release();
}

}
