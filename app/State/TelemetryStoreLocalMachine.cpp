#include "app/State/BackgroundThreads.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Services/ProcessProtectionPolicy.hpp"

namespace orvantis {

const std::unordered_set<Pid>& TelemetryStore::extraProtectedPIDs() const
{
    static const std::unordered_set<Pid> none;
    // The same pid on a remote host is an unrelated process.
    if (activeRemoteHostID_) {
        return none;
    }
    if (!desktopSessionPIDs_) {
        desktopSessionPIDs_ = findDesktopSessionProcesses_();
    }
    return *desktopSessionPIDs_;
}

bool TelemetryStore::isProtected(const ProcessEntry& entry) const
{
    return ProcessProtectionPolicy::isProtectedFromFreeze(entry.pid, entry.name, extraProtectedPIDs());
}

std::optional<ThermalState> TelemetryStore::knownThermalState(const ThermalSnapshot& snapshot)
{
    // Without a reading the collector's "nominal" is a guess, not a state.
    if (!snapshot.cpuAverageCelsius && !snapshot.cpuMaxCelsius && !snapshot.gpuAverageCelsius) {
        return std::nullopt;
    }
    return snapshot.thermalState;
}

void TelemetryStore::setLocalThermal(const ThermalSnapshot& snapshot)
{
    const std::optional<ThermalState> state = knownThermalState(snapshot);
    if (state != localThermalState_) {
        localThermalState_ = state;
        emit localThermalStateChanged();
    }
}

void TelemetryStore::sampleLocalThermalInBackground()
{
    // One read at a time: a slow sensor must not pile up threads.
    if (!activeRemoteHostID_ || isLocalThermalReadPending_) {
        return;
    }
    isLocalThermalReadPending_ = true;
    runInBackground([link = link_, sample = sampleLocalThermal_](std::stop_token) {
        ThermalSnapshot snapshot = sample();
        link->post([snapshot = std::move(snapshot)](TelemetryStore& store) {
            store.isLocalThermalReadPending_ = false;
            // This machine shown again: its own sampling has the newer reading.
            if (store.activeRemoteHostID_) {
                store.setLocalThermal(snapshot);
            }
        });
    });
}

}
