#include "app/Design/AppBrand.hpp"
#include "app/State/BackgroundThreads.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/StoreSettings.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Platform/linux/ChildSpawn.hpp"

#include <QDateTime>
#include <QDesktopServices>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <unistd.h>

namespace orvantis {

namespace {

// The newest download figures not yet shown, and whether a report to show them is on its way.
struct PendingProgress {
    std::mutex mutex;
    std::int64_t received = 0;
    std::int64_t total = 1;
    bool posted = false;
};

bool isBusy(const UpdateState& state)
{
    return std::holds_alternative<UpdateStates::Checking>(state)
        || std::holds_alternative<UpdateStates::Downloading>(state)
        || std::holds_alternative<UpdateStates::Verifying>(state);
}

// The message of a failure of the download flow, in the language of the moment it is shown.
std::string failureMessage(const std::exception_ptr& failure, ResolvedLanguage language)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateException& error) {
        return error.error().localizedMessage(language);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return {};
    }
}

// Starts `program` once this process is gone (at most 10 s later, as the swap script waits), so the
// new copy finds no running copy to hand its launch to.
void startAfterThisProcessEnds(const std::filesystem::path& program)
{
    ChildSpawnRequest request;
    request.arguments = { "/bin/sh", "-c",
        "n=0; while kill -0 \"$1\" 2>/dev/null && [ \"$n\" -lt 40 ]; do sleep 0.25; n=$((n + 1)); done; "
        "exec \"$2\"",
        "orvantis-relaunch", std::to_string(::getpid()), program.string() };
    request.newSession = true;
    const auto started = spawnChild(request);
    if (!started) {
        throw std::system_error(started.error(), "cannot start " + program.string());
    }
    // The waiter is reparented when this process ends; until then nothing reaps it early.
}

}

std::filesystem::path TelemetryStore::runningBundleLocation()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const std::filesystem::path folder = executable.parent_path();
    return folder.filename() == "bin" ? folder.parent_path() : folder;
}

void TelemetryStore::openUpdateSheet()
{
    setIsUpdateSheetPresented(true);
}

void TelemetryStore::openUpdateSheetAndCheck()
{
    setIsUpdateSheetPresented(true);
    checkForUpdates(true);
}

void TelemetryStore::checkForUpdatesInBackgroundIfDue()
{
    if (!autoCheckUpdates_) {
        return;
    }
    const QVariant stored = settings_->value(QLatin1String(settings_key::lastUpdateCheckAt));
    const QDateTime lastCheck = stored.toDateTime();
    // A date in the future counts as recent: the elapsed time is negative.
    if (stored.isValid() && lastCheck.isValid()
        && lastCheck.secsTo(QDateTime::currentDateTimeUtc()) < updateManager_->config().autoCheckIntervalSeconds) {
        return;
    }
    checkForUpdates(false);
}

void TelemetryStore::checkForUpdates(bool manual)
{
    if (isBusy(updateState_)) {
        return;
    }
    if (manual) {
        setUpdateState(UpdateStates::Checking {});
    }
    std::shared_ptr<const AppUpdateManager> manager = updateManager_;
    runInBackground([manager, manual, skipped = skippedUpdateVersion_, link = link_](std::stop_token stop) {
        auto outcome = manager->checkForUpdates(skipped, manual, stop);
        // Cut short by the quit: no check happened.
        if (stop.stop_requested()) {
            return;
        }
        link->post([manual, outcome = std::move(outcome)](TelemetryStore& store) {
            store.finishUpdateCheck(manual, outcome);
        });
    });
}

void TelemetryStore::finishUpdateCheck(
    bool manual, const std::expected<std::optional<AvailableUpdate>, UpdateError>& outcome)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeTextSetting(*settings_, settings_key::lastUpdateCheckAt, now.toString(Qt::ISODateWithMs).toStdString());
    // A check that ends while an install runs (an automatic one started before the click) keeps the
    // flow's state: showing the offer again would drop the progress and offer a second download.
    const bool showsOutcome = !isUpdateFlowRunning_;
    if (!outcome) {
        if (manual && showsOutcome) {
            setUpdateState(UpdateStates::Failed { outcome.error().localizedMessage(lang()) });
        }
        return;
    }
    setAvailableUpdate(*outcome);
    if (*outcome) {
        if (showsOutcome) {
            setUpdateState(UpdateStates::Available { **outcome });
        }
    } else if (manual && showsOutcome) {
        setUpdateState(UpdateStates::UpToDate { Instant(std::chrono::milliseconds(now.toMSecsSinceEpoch())) });
    }
}

void TelemetryStore::skipAvailableUpdate()
{
    if (availableUpdate_) {
        setSkippedUpdateVersion(availableUpdate_->version.shortString());
    }
    setAvailableUpdate(std::nullopt);
    setUpdateState(UpdateStates::Idle {});
    setIsUpdateSheetPresented(false);
}

void TelemetryStore::openManualDownload()
{
    QString text = AppBrand::websiteURL().toString();
    if (availableUpdate_) {
        const UpdatePlatformAsset& asset = availableUpdate_->asset;
        text = QString::fromStdString(asset.fallbackURL ? *asset.fallbackURL : asset.url);
    }
    const QUrl url(text, QUrl::StrictMode);
    // An unsigned manifest names the address: only a web page may open, never a file, a share or a
    // custom handler.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        return;
    }
    if (openURL) {
        openURL(url);
    } else {
        QDesktopServices::openUrl(url);
    }
}

void TelemetryStore::failUpdateFlow(std::string message)
{
    isUpdateFlowRunning_ = false;
    setUpdateState(UpdateStates::Failed { std::move(message) });
}

void TelemetryStore::downloadAndInstallAvailableUpdate()
{
    if (!availableUpdate_ || isUpdateFlowRunning_) {
        return;
    }
    const AvailableUpdate update = *availableUpdate_;
    const auto& key = updateManager_->config().ed25519PublicKeyBase64;
    // Nothing else vouches for a program on Linux: without the key no archive is trusted to replace it.
    if (!key || key->empty()) {
        failUpdateFlow(UpdateError::codeSignatureInvalid(std::string(localized(lang(),
                                                              "nie skonfigurowano klucza podpisu aktualizacji",
                                                              "no update signing key is configured")))
                           .localizedMessage(lang()));
        return;
    }
    isUpdateFlowRunning_ = true;
    setUpdateState(UpdateStates::Downloading { update, 0, 0, update.asset.sizeBytes });

    std::shared_ptr<const AppUpdateManager> manager = updateManager_;
    // Download, verification, unpacking and the script's start all run here: unpacking alone would
    // freeze the window for seconds.
    runInBackground([manager, update, link = link_, target = runningBundleLocation()](std::stop_token stop) {
        // The transport reports every 64 KiB. At most one report waits for the main thread, carrying the
        // latest figures: a fast download would otherwise queue thousands that run back to back there.
        auto latest = std::make_shared<PendingProgress>();
        const auto onProgress = [&update, &link, latest](std::int64_t received, std::int64_t total) {
            if (total < 1) {
                total = std::max<std::int64_t>(update.asset.sizeBytes, 1);
            }
            {
                const std::scoped_lock lock(latest->mutex);
                latest->received = received;
                latest->total = total;
                if (std::exchange(latest->posted, true)) {
                    return;
                }
            }
            link->post([latest](TelemetryStore& store) {
                std::int64_t received = 0;
                std::int64_t total = 1;
                {
                    const std::scoped_lock lock(latest->mutex);
                    received = latest->received;
                    total = latest->total;
                    latest->posted = false;
                }
                const double progress = std::clamp(double(received) / double(total), 0.0, 1.0);
                // A late report must not overwrite verifying or a later state.
                if (auto* downloading = std::get_if<UpdateStates::Downloading>(&store.updateState_)) {
                    store.setUpdateState(UpdateStates::Downloading { downloading->update, progress, received, total });
                }
            });
        };
        try {
            const std::filesystem::path archive = manager->downloadAndVerify(update, onProgress, stop);
            link->post([update](TelemetryStore& store) { store.setUpdateState(UpdateStates::Verifying { update }); });
            const PreparedMacUpdate prepared
                = manager->stageAndPrepareMacInstall(archive, target, AppBrand::bundleIdentifier, update.version);
            if (const auto* manual = std::get_if<PreparedMacUpdates::ManualOpen>(&prepared)) {
                link->post([update, staged = manual->stagedAppURL](TelemetryStore& store) {
                    store.isUpdateFlowRunning_ = false;
                    store.setUpdateState(UpdateStates::ManualInstallReady { update, staged });
                });
                return;
            }
            const auto& swap = std::get<PreparedMacUpdates::ReadyToSwap>(prepared);
            manager->launchAtomicSwapHelper(swap.stagedAppURL, swap.targetBundleURL, swap.stagingRoot, ::getpid());
            link->post([update](TelemetryStore& store) {
                store.setUpdateState(UpdateStates::ReadyToRelaunch { update });
                store.handOverForUpdate();
            });
        } catch (...) {
            link->post([failure = std::current_exception()](TelemetryStore& store) {
                store.failUpdateFlow(failureMessage(failure, store.lang()));
            });
        }
    });
}

void TelemetryStore::launchStagedVersion(const std::filesystem::path& stagedApp)
{
    try {
        startAfterThisProcessEnds(stagedApp / "bin" / "Orvantis");
    } catch (const std::exception&) {
        // The sheet shows nothing further whether the new copy could be started or not.
        return;
    }
    handOverForUpdate();
}

void TelemetryStore::handOverForUpdate()
{
    stop();
    if (quitForUpdate) {
        quitForUpdate();
    }
}

}
