/*
 * Switches telemetry between this machine and a remote host, and guards the store against results
 * from a session that has ended. A restart raises the session generation, lets go of the old task
 * and backend, clears the shown data, then starts a background task that carries the new
 * generation. The publish methods compare the generation they are given with the current one and
 * drop a mismatch. Sampling settings are read out as one snapshot.
 */
#include "app/State/BackgroundThreads.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/State/UserInteraction.hpp"

namespace orvantis {

void TelemetryStore::restartSamplingSession(const std::optional<RemoteHostConfig>& remoteHost)
{
    // Raised before anything else: if the old session ran as generation 4, its late calls still
    // bring 4, no longer match 5 and are ignored.
    ++sessionGeneration_;
    if (samplingTask_) {
        samplingTask_->request_stop();
        samplingTask_.reset();
    }
    std::shared_ptr<TelemetryBackend> oldBackend = std::exchange(activeBackend_, nullptr);
    localBackend_.reset();
    // The captured pointer keeps the old backend alive until disconnect() returns, although the
    // store has already let go of it.
    if (oldBackend) {
        // Nobody waits for it: a slow ssh shutdown must not hold up the new session.
        runInBackground([oldBackend](std::stop_token) { oldBackend->disconnect(); });
    }

    resetTelemetryForNodeSwitch(remoteHost.has_value());

    std::shared_ptr<TelemetryBackend> backend;
    if (remoteHost) {
        backend = backends_->makeRemote(*remoteHost);
    } else {
        backend = backends_->makeLocal(localHardware_);
        backends_->updateRunningApps(*backend, cachedRunningApps_);
        localBackend_ = backend;
    }
    activeBackend_ = backend;
    // This machine's thermal state stays known while another host is shown.
    if (remoteHost) {
        localThermalTimer_.start();
    } else {
        localThermalTimer_.stop();
    }

    SamplingSessionTask task { remoteHost, sessionGeneration_, backend, link_, clock_, backends_ };
    samplingTask_ = runInBackground([task = std::move(task)](std::stop_token stop) { task.run(stop); });
}

void TelemetryStore::resetTelemetryForNodeSwitch(bool isRemote)
{
    // For a remote host the previous hardware stays in place until publishConnection() brings the
    // new one.
    if (!isRemote) {
        setHardware(localHardware_);
        if (localSystemProfile_) {
            setSystemProfile(*localSystemProfile_);
        }
        setConnectionState(RemoteConnectionState {});
        refreshSystemProfile();
    }
    setCurrentCPU(std::nullopt);
    setCurrentMemory(std::nullopt);
    setCurrentGPU(std::nullopt);
    setCurrentDisk(std::nullopt);
    setVolumes({});
    setNvmeSMART(std::nullopt);
    setCurrentNetwork(std::nullopt);
    setListeningPorts({});
    setContainers({});
    setCurrentThermal(std::nullopt);
    setHistory({});
    // Must follow setHardware() above, since the empty series are shaped by hardware_.
    setPerCoreHistory(emptyPerCoreSeries(hardware_));
    setProcesses({});
    processByPID_.clear();
    setProcessCount(0);
    setGuiAppCount(0);
    setTotalThreadCount(0);
    setTopCPUProcesses({});
    setTopMemoryProcesses({});
    nodeByPID_.clear();
    setDisplayedRowNodes({});
    setSelectedProcessID(std::nullopt);
    setInspectedProcessID(std::nullopt);
    setInspectedDeveloperContext(std::nullopt);
    setIsLoadingDeveloperContext(false);
    setSelectedProcessHistory({});
    needsImmediateProcessRefresh_ = true;
    needsImmediatePortsRefresh_ = true;
}

TelemetryStore::SamplingControlState TelemetryStore::readSamplingControlState()
{
    SamplingControlState state;
    state.isInteracting = isUserInteracting();
    // During a gesture the two flags stay set, so the forced refresh is postponed and not lost;
    // otherwise exchange() hands each request out once.
    if (!state.isInteracting) {
        state.forceProcesses = std::exchange(needsImmediateProcessRefresh_, false);
        state.forcePorts = std::exchange(needsImmediatePortsRefresh_, false);
    }
    state.isBackground = !isMainWindowVisible_ && !isMenuBarPopoverOpen_ && !isHudVisible_;
    state.isPaused = isPaused_;
    state.interval = samplingInterval_;
    state.isProcessesPageShown = selectedSection_ == NavSection::processes;
    return state;
}

void TelemetryStore::publishConnection(std::int64_t generation, const HardwareInfo& hardware,
    const SystemProfile& profile, const std::optional<std::string>& hostLabel)
{
    if (generation != sessionGeneration_) {
        return;
    }
    setHardware(hardware);
    setSystemProfile(profile);
    setPerCoreHistory(emptyPerCoreSeries(hardware));
    if (hostLabel) {
        // The latency starts at 0 and is replaced when applyBackendTick() receives a measured one.
        setConnectionState(RemoteConnectionState { connection_state::Connected { *hostLabel, 0 } });
    } else {
        setConnectionState(RemoteConnectionState {});
    }
}

void TelemetryStore::publishConnectionState(std::int64_t generation, const RemoteConnectionState& state)
{
    if (generation == sessionGeneration_) {
        setConnectionState(state);
    }
}

}
