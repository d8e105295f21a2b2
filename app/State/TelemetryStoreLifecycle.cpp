/*
 * Brings the store's work up and down: appearance, dock tile, update check, sampling session and
 * the processes left frozen by an earlier run. start() may be called again while sampling runs; it
 * then repeats the appearance, the dock tile and the delayed update check, and leaves the session
 * alone. stop() resumes the journalled processes, makes the results of older work stale and lets
 * go of the backends.
 */
#include "app/State/BackgroundThreads.hpp"
#include "app/State/RunningApplications.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Services/FrozenProcessRecovery.hpp"

#include <fmt/format.h>

namespace orvantis {

namespace {

constexpr int updateCheckDelayMs = 8000;

}

void TelemetryStore::start()
{
    applyAppearance();
    dockTileController_->setEnabled(liveDockIconEnabled_);
    dockTileController_->attachIfEnabled();
    // Only before a session exists: during one, the journal also holds what the user froze in this
    // run, and recovery would resume it.
    if (!samplingTask_) {
        recoverOrphanedFrozenProcesses();
    }
    runOnMainThreadLater(updateCheckDelayMs, [](TelemetryStore& store) { store.checkForUpdatesInBackgroundIfDue(); });
    if (samplingTask_) {
        return;
    }
    refreshRunningAppsCache();
    installWorkspaceObservers();
    restartSamplingSession(activeRemoteHost());
}

void TelemetryStore::stop()
{
    flightRecorder_->flush();
    resumeAllLocallyFrozenProcesses();
    // Background work that captured the old number sees a mismatch when its result arrives, and
    // drops it.
    ++sessionGeneration_;
    localThermalTimer_.stop();
    if (samplingTask_) {
        samplingTask_->request_stop();
        samplingTask_.reset();
    }
    // The store has no backend from here on, so new actions return early. The captured shared
    // pointer keeps the object alive until disconnect() returns on its own thread.
    std::shared_ptr<TelemetryBackend> backend = std::exchange(activeBackend_, nullptr);
    localBackend_.reset();
    if (backend) {
        runInBackground([backend](std::stop_token) { backend->disconnect(); });
    }
    workspaceObserver_.reset();
}

void TelemetryStore::recoverOrphanedFrozenProcesses()
{
    const std::vector<FrozenProcessRecord> records = frozenJournal_.loadAll();
    if (records.empty()) {
        return;
    }
    const int resumed = resumeJournalledProcesses(records);
    frozenJournal_.clearAll();
    frozenByOrvantisPIDs_.clear();
    emit frozenByOrvantisPIDsChanged();
    // No banner when none of the journalled processes could be resumed.
    if (resumed >= 1) {
        const std::string message = lang() == ResolvedLanguage::pl
            ? fmt::format("Automatycznie wznowiono {} proces(ów) zamrożonych przed poprzednim zamknięciem.", resumed)
            : fmt::format("Automatically resumed {} process(es) frozen before previous exit.", resumed);
        showTerminationBanner(message, true, std::nullopt);
    }
}

void TelemetryStore::resumeAllLocallyFrozenProcesses()
{
    resumeJournalledProcesses(frozenJournal_.loadAll());
    frozenJournal_.clearAll();
    frozenByOrvantisPIDs_.clear();
    emit frozenByOrvantisPIDsChanged();
}

void TelemetryStore::refreshRunningAppsCache()
{
    cachedRunningApps_ = readRunningApplications();
    if (localBackend_) {
        backends_->updateRunningApps(*localBackend_, cachedRunningApps_);
    }
}

void TelemetryStore::installWorkspaceObservers()
{
    if (workspaceObserver_) {
        return;
    }
    workspaceObserver_ = std::make_unique<RunningApplicationsWatcher>([this] {
        // A later turn of the main loop, as a launch notification would be served.
        QTimer::singleShot(0, this, [this] { refreshRunningAppsCache(); });
    });
}

}
