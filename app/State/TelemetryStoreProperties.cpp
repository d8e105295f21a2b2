/*
 * Holds the store's property setters, which keep the fields, the saved settings and the Qt change
 * signals in step. Properties without side effects get their setter from one macro. Most
 * handwritten setters follow a fixed order: store the value, save it or run its side effects, then
 * emit the signal if the value differed. Those side effects mostly run even when the same value is
 * set again. The last functions resolve the language, navigate by key and feed the dock tile.
 */
#include "app/State/StoreSettings.hpp"
#include "app/State/TelemetryStore.hpp"

namespace orvantis {

// Setters without a change action: store, and notify only on a real change.
#define ORVANTIS_PLAIN_SETTER(Type, name, Setter)                                                             \
    void TelemetryStore::Setter(Type value)                                                                     \
    {                                                                                                           \
        if (storeValue(name##_, std::move(value))) {                                                           \
            emit name##Changed();                                                                               \
        }                                                                                                       \
    }

// The second argument builds both names: hardware gives the field hardware_ and the signal
// hardwareChanged, and both must exist in the class. These setters do nothing beyond storing and
// notifying. After setSortColumn or setSortAscending, for example, the caller must call
// recomputeDisplayedProcesses itself, as toggleSort does.
ORVANTIS_PLAIN_SETTER(HardwareInfo, hardware, setHardware)
ORVANTIS_PLAIN_SETTER(SystemProfile, systemProfile, setSystemProfile)
ORVANTIS_PLAIN_SETTER(std::vector<RemoteHostConfig>, savedRemoteHosts, setSavedRemoteHosts)
ORVANTIS_PLAIN_SETTER(std::optional<UUID>, activeRemoteHostID, setActiveRemoteHostID)
ORVANTIS_PLAIN_SETTER(RemoteConnectionState, connectionState, setConnectionState)
ORVANTIS_PLAIN_SETTER(bool, isHostSheetPresented, setIsHostSheetPresented)
ORVANTIS_PLAIN_SETTER(std::optional<CPUSnapshot>, currentCPU, setCurrentCPU)
ORVANTIS_PLAIN_SETTER(std::optional<MemorySnapshot>, currentMemory, setCurrentMemory)
ORVANTIS_PLAIN_SETTER(std::optional<GPUSnapshot>, currentGPU, setCurrentGPU)
ORVANTIS_PLAIN_SETTER(std::optional<DiskIOSnapshot>, currentDisk, setCurrentDisk)
ORVANTIS_PLAIN_SETTER(std::vector<VolumeInfo>, volumes, setVolumes)
ORVANTIS_PLAIN_SETTER(std::optional<NVMeSMARTInfo>, nvmeSMART, setNvmeSMART)
ORVANTIS_PLAIN_SETTER(std::optional<NetworkSnapshot>, currentNetwork, setCurrentNetwork)
ORVANTIS_PLAIN_SETTER(std::vector<ListeningPortEntry>, listeningPorts, setListeningPorts)
ORVANTIS_PLAIN_SETTER(std::optional<ThermalSnapshot>, currentThermal, setCurrentThermal)
ORVANTIS_PLAIN_SETTER(std::vector<TelemetryHistoryPoint>, history, setHistory)
ORVANTIS_PLAIN_SETTER(std::vector<std::vector<double>>, perCoreHistory, setPerCoreHistory)
ORVANTIS_PLAIN_SETTER(std::vector<ProcessEntry>, processes, setProcesses)
ORVANTIS_PLAIN_SETTER(std::int64_t, processCount, setProcessCount)
ORVANTIS_PLAIN_SETTER(std::int64_t, guiAppCount, setGuiAppCount)
ORVANTIS_PLAIN_SETTER(std::int64_t, totalThreadCount, setTotalThreadCount)
ORVANTIS_PLAIN_SETTER(std::vector<ProcessEntry>, topCPUProcesses, setTopCPUProcesses)
ORVANTIS_PLAIN_SETTER(std::vector<ProcessEntry>, topMemoryProcesses, setTopMemoryProcesses)
ORVANTIS_PLAIN_SETTER(ProcessHistoryMap, selectedProcessHistory, setSelectedProcessHistory)
ORVANTIS_PLAIN_SETTER(std::int64_t, flightRecorderRevision, setFlightRecorderRevision)
ORVANTIS_PLAIN_SETTER(bool, isSidebarCollapsed, setIsSidebarCollapsed)
ORVANTIS_PLAIN_SETTER(bool, isMainWindowVisible, setIsMainWindowVisible)
ORVANTIS_PLAIN_SETTER(bool, isMenuBarPopoverOpen, setIsMenuBarPopoverOpen)
ORVANTIS_PLAIN_SETTER(double, samplingInterval, setSamplingInterval)
ORVANTIS_PLAIN_SETTER(std::vector<ProcessRowNode>, displayedRowNodes, setDisplayedRowNodes)
ORVANTIS_PLAIN_SETTER(std::optional<Pid>, selectedProcessID, setSelectedProcessID)
ORVANTIS_PLAIN_SETTER(std::optional<Pid>, inspectedProcessID, setInspectedProcessID)
ORVANTIS_PLAIN_SETTER(std::int64_t, scrollToProcessRevision, setScrollToProcessRevision)
ORVANTIS_PLAIN_SETTER(std::set<Pid>, expandedProcessIDs, setExpandedProcessIDs)
ORVANTIS_PLAIN_SETTER(ProcessSortColumn, sortColumn, setSortColumn)
ORVANTIS_PLAIN_SETTER(bool, sortAscending, setSortAscending)
ORVANTIS_PLAIN_SETTER(std::optional<ProcessDeveloperContext>, inspectedDeveloperContext, setInspectedDeveloperContext)
ORVANTIS_PLAIN_SETTER(bool, isLoadingDeveloperContext, setIsLoadingDeveloperContext)
ORVANTIS_PLAIN_SETTER(std::optional<std::string>, actionErrorMessage, setActionErrorMessage)
ORVANTIS_PLAIN_SETTER(std::set<Pid>, frozenByOrvantisPIDs, setFrozenByOrvantisPIDs)
ORVANTIS_PLAIN_SETTER(PriorityMap, priorityByPID, setPriorityByPID)
ORVANTIS_PLAIN_SETTER(std::vector<ContainerInfo>, containers, setContainers)
ORVANTIS_PLAIN_SETTER(std::optional<TerminationBanner>, terminationBanner, setTerminationBanner)
ORVANTIS_PLAIN_SETTER(UpdateState, updateState, setUpdateState)
ORVANTIS_PLAIN_SETTER(std::optional<AvailableUpdate>, availableUpdate, setAvailableUpdate)
ORVANTIS_PLAIN_SETTER(bool, isUpdateSheetPresented, setIsUpdateSheetPresented)

#undef ORVANTIS_PLAIN_SETTER

// The pending administrator requests have no equality: every assignment notifies.
void TelemetryStore::setPendingAdminTermination(std::optional<PendingAdminTermination> value)
{
    // Assigning an empty optional to drop a request notifies too, even when none was pending.
    pendingAdminTermination_ = std::move(value);
    emit pendingAdminTerminationChanged();
}

void TelemetryStore::setPendingAdminPriority(std::optional<PendingAdminPriority> value)
{
    pendingAdminPriority_ = std::move(value);
    emit pendingAdminPriorityChanged();
}

void TelemetryStore::setLanguageSetting(AppLanguage value)
{
    const bool changed = storeValue(languageSetting_, std::move(value));
    // The field is written, not the parameter, because value has been moved from by now. The other
    // saving setters do the same.
    writeTextSetting(*settings_, settings_key::appLanguage, rawValue(languageSetting_));
    if (changed) {
        emit languageSettingChanged();
    }
}

void TelemetryStore::setKeepRunningInMenuBar(bool value)
{
    const bool changed = storeValue(keepRunningInMenuBar_, std::move(value));
    writeFlagSetting(*settings_, settings_key::keepRunningInMenuBar, keepRunningInMenuBar_);
    // The callback may be unset, and calling an empty one would fail. When set, it runs on each
    // call, even for an unchanged value, and before the signal.
    if (onKeepRunningInMenuBarChanged) {
        onKeepRunningInMenuBarChanged(keepRunningInMenuBar_);
    }
    if (changed) {
        emit keepRunningInMenuBarChanged();
    }
}

void TelemetryStore::setRecordFlightInBackground(bool value)
{
    const bool changed = storeValue(recordFlightInBackground_, std::move(value));
    writeFlagSetting(*settings_, settings_key::recordFlightInBackground, recordFlightInBackground_);
    if (changed) {
        emit recordFlightInBackgroundChanged();
    }
}

void TelemetryStore::setIsHudVisible(bool value)
{
    const bool changed = storeValue(isHudVisible_, std::move(value));
    // Hiding the HUD also ends click-through. The nested setter saves that flag and runs
    // onHudSettingsChanged itself, so hiding with click-through on runs the callback twice.
    // isHudVisible_ is already false by then, so both runs see the HUD as hidden. Visibility
    // itself is not saved here.
    if (!isHudVisible_ && hudClickThrough_) {
        setHudClickThrough(false);
    }
    if (onHudSettingsChanged) {
        onHudSettingsChanged();
    }
    if (changed) {
        emit isHudVisibleChanged();
    }
}

void TelemetryStore::setHudLayout(HudLayoutMode value)
{
    const bool changed = storeValue(hudLayout_, std::move(value));
    writeTextSetting(*settings_, settings_key::hudLayout, rawValue(hudLayout_));
    // The callback gets no arguments, so whoever handles it has to read the state from the store.
    // That is why the new layout is stored first.
    if (onHudSettingsChanged) {
        onHudSettingsChanged();
    }
    if (changed) {
        emit hudLayoutChanged();
    }
}

void TelemetryStore::setHudClickThrough(bool value)
{
    const bool changed = storeValue(hudClickThrough_, std::move(value));
    // This also runs from setIsHudVisible, so click-through switched off by hiding the HUD is
    // saved as off and does not return when the HUD is shown again.
    writeFlagSetting(*settings_, settings_key::hudClickThrough, hudClickThrough_);
    if (onHudSettingsChanged) {
        onHudSettingsChanged();
    }
    if (changed) {
        emit hudClickThroughChanged();
    }
}

void TelemetryStore::setLiveDockIconEnabled(bool value)
{
    const bool changed = storeValue(liveDockIconEnabled_, std::move(value));
    writeFlagSetting(*settings_, settings_key::liveDockIcon, liveDockIconEnabled_);
    // The controller is told the new state before the redraw, so that an enabled tile gets current
    // figures at once. Disabling sends no redraw from here.
    dockTileController_->setEnabled(liveDockIconEnabled_);
    if (liveDockIconEnabled_) {
        redrawDockTile();
    }
    if (changed) {
        emit liveDockIconEnabledChanged();
    }
}

void TelemetryStore::setIsPaused(bool value)
{
    const bool changed = storeValue(isPaused_, std::move(value));
    // redrawDockTile passes isPaused_ on to the controller, so it has to come after the new value
    // is stored. The paused state is not written to the settings.
    redrawDockTile();
    if (changed) {
        emit isPausedChanged();
    }
}

void TelemetryStore::setUseNormalizedCPUScale(bool value)
{
    const bool changed = storeValue(useNormalizedCPUScale_, std::move(value));
    // displayCPU reads this flag on each call, so new values need no rebuild. Only a table sorted
    // by cpu is recomputed, because its sort key depends on the scale.
    if (sortColumn_ == ProcessSortColumn::cpu) {
        recomputeDisplayedProcesses();
    }
    if (changed) {
        emit useNormalizedCPUScaleChanged();
    }
}

void TelemetryStore::setAppearanceMode(AppAppearance value)
{
    const bool changed = storeValue(appearanceMode_, std::move(value));
    writeTextSetting(*settings_, settings_key::appearanceMode, rawValue(appearanceMode_));
    // applyAppearance takes the mode from appearanceMode_, so calling it before the store would
    // apply the old one.
    applyAppearance();
    if (changed) {
        emit appearanceModeChanged();
    }
}

void TelemetryStore::setSelectedSection(NavSection value)
{
    // Taken before storeValue overwrites the field. The comparison below needs it to tell entering
    // a section from selecting it again.
    const NavSection previous = selectedSection_;
    const bool changed = storeValue(selectedSection_, std::move(value));
    if (selectedSection_ == NavSection::processes && previous != NavSection::processes) {
        // Only entering does this work: going from network to processes raises the flag and
        // rebuilds the rows, while selecting processes twice does nothing the second time.
        needsImmediateProcessRefresh_ = true;
        recomputeDisplayedProcesses();
    } else if (selectedSection_ == NavSection::network && previous != NavSection::network) {
        // Entering the network section raises the flag for the ports but asks for the containers
        // directly.
        needsImmediatePortsRefresh_ = true;
        refreshContainers();
    }
    if (changed) {
        emit selectedSectionChanged();
    }
}

void TelemetryStore::setProcessDisplayMode(ProcessDisplayMode value)
{
    const bool changed = storeValue(processDisplayMode_, std::move(value));
    writeTextSetting(*settings_, settings_key::processDisplayMode, rawValue(processDisplayMode_));
    // The rows are recomputed before the signal, so that a listener reading them finds rows for
    // the new mode. The search text and category setters keep the same order.
    recomputeDisplayedProcesses();
    if (changed) {
        emit processDisplayModeChanged();
    }
}

void TelemetryStore::setAggregateSubtreeMetrics(bool value)
{
    const bool changed = storeValue(aggregateSubtreeMetrics_, std::move(value));
    writeFlagSetting(*settings_, settings_key::aggregateSubtreeMetrics, aggregateSubtreeMetrics_);
    recomputeDisplayedProcesses();
    if (changed) {
        emit aggregateSubtreeMetricsChanged();
    }
}

void TelemetryStore::toggleAggregateSubtreeMetrics()
{
    // Flipping a bool is a change each time, so the signal needs no comparison here, unlike in
    // setAggregateSubtreeMetrics.
    aggregateSubtreeMetrics_ = !aggregateSubtreeMetrics_;
    writeFlagSetting(*settings_, settings_key::aggregateSubtreeMetrics, aggregateSubtreeMetrics_);
    recomputeDisplayedProcesses();
    emit aggregateSubtreeMetricsChanged();
}

void TelemetryStore::setProcessSearchText(std::string value)
{
    const bool changed = storeValue(processSearchText_, std::move(value));
    recomputeDisplayedProcesses();
    if (changed) {
        emit processSearchTextChanged();
    }
}

void TelemetryStore::setProcessCategory(ProcessCategory value)
{
    const bool changed = storeValue(processCategory_, std::move(value));
    recomputeDisplayedProcesses();
    if (changed) {
        emit processCategoryChanged();
    }
}

void TelemetryStore::setAutoCheckUpdates(bool value)
{
    const bool changed = storeValue(autoCheckUpdates_, std::move(value));
    // Both update settings are saved together, so changing one also rewrites the other with its
    // current value.
    saveUpdateSettings();
    if (changed) {
        emit autoCheckUpdatesChanged();
    }
}

void TelemetryStore::setSkippedUpdateVersion(std::optional<std::string> value)
{
    const bool changed = storeValue(skippedUpdateVersion_, std::move(value));
    saveUpdateSettings();
    if (changed) {
        emit skippedUpdateVersionChanged();
    }
}

void TelemetryStore::saveUpdateSettings()
{
    writeFlagSetting(*settings_, settings_key::autoCheckUpdates, autoCheckUpdates_);
    if (skippedUpdateVersion_) {
        writeTextSetting(*settings_, settings_key::skippedUpdateVersion, *skippedUpdateVersion_);
    } else {
        // With no skipped version the key is removed, so that an earlier version does not stay
        // behind in the settings.
        removeSetting(*settings_, settings_key::skippedUpdateVersion);
    }
}

// Resolved afresh on each call, so a new language setting applies from the next call to text.
ResolvedLanguage TelemetryStore::lang() const { return resolved(languageSetting_); }

std::string_view TelemetryStore::text(std::string_view polish, std::string_view english) const
{
    // Any language other than pl gets the English text. The result is a view of one of the
    // arguments, so the string behind it must outlive its use; literals do.
    return lang() == ResolvedLanguage::pl ? polish : english;
}

void TelemetryStore::applyAppearance() { applyApplicationAppearance(appearanceMode_); }

void TelemetryStore::navigateToSectionKey(std::string_view key)
{
    for (const NavSection section : allNavSections) {
        if (navigationKey(section) == key) {
            // Going through the setter keeps the work done on entering a section. A key that
            // matches no section leaves the current one selected.
            setSelectedSection(section);
            return;
        }
    }
}

void TelemetryStore::redrawDockTile()
{
    // Without a CPU sample yet, the tile is given 0.
    const double cpu = currentCPU_ ? currentCPU_->totalPercent : 0;
    double memory = 0;
    // The test for a total above zero prevents a division by zero; memory then stays at 0.
    if (currentMemory_ && currentMemory_->totalBytes > 0) {
        // The casts keep the fraction in the division: 6 used of 8 gives 75. A reading of 9 of 8
        // would give 112.5 and is cut to 100.
        memory = std::clamp(
            double(currentMemory_->usedBytes) / double(currentMemory_->totalBytes) * 100, 0.0, 100.0);
    }
    dockTileController_->update(cpu, memory, isPaused_);
}

}
