#pragma once

#include "app/State/AppAppearance.hpp"
#include "app/State/NavSection.hpp"
#include "app/State/SessionClock.hpp"
#include "app/State/TelemetryBackendFactory.hpp"
#include "app/Views/Components/DockTileController.hpp"
#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ContainerInfo.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/ProcessDeveloperContext.hpp"
#include "core/Models/ProcessHierarchy.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/ProcessPriorityTier.hpp"
#include "core/Models/SystemProfile.hpp"
#include "core/Models/TelemetryModels.hpp"
#include "core/Remote/RemoteHostModels.hpp"
#include "core/Remote/SSHConfigParser.hpp"
#include "core/Remote/TelemetryTickBundle.hpp"
#include "core/Services/FlightRecorderStore.hpp"
#include "core/Services/FrozenProcessJournal.hpp"
#include "core/Services/HudLayoutMode.hpp"
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/UpdateModels.hpp"

#include <QObject>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace orvantis {

using Pid = std::int32_t;

// One sample of a selected or inspected process.
struct ProcessSamplePoint {
    double cpu = 0;
    double memMB = 0;
    double diskMBps = 0;
    bool operator==(const ProcessSamplePoint&) const = default;
};

struct PendingAdminTermination {
    ProcessEntry entry;
    bool force = false;
};

struct PendingAdminPriority {
    ProcessEntry entry;
    ProcessPriorityTier tier = ProcessPriorityTier::normal;
};

class SessionLink;
class RunningApplicationsWatcher;

// What the store is built over; the standard one is the user's settings, data folder and real backends.
struct TelemetryStoreEnvironment {
    std::shared_ptr<QSettings> settings;
    // The journal's and the flight database's folder.
    std::filesystem::path dataFolder;
    bool flightPersistence = true;
    std::shared_ptr<TelemetryBackendFactory> backends;
    std::shared_ptr<SessionClock> clock;
    std::function<std::unique_ptr<DockTileSink>()> makeDockTileSink;
    // The process environment the updater's configuration is read from.
    std::map<std::string, std::string> environment;
    // How the updater reaches its feed (libcurl with the system's certificate authorities when absent).
    std::shared_ptr<UpdateHTTPTransport> updateTransport;
    // The system profile of this machine; collected when absent.
    std::function<SystemProfile()> collectSystemProfile;
    // The ssh side of the saved hosts: forgetting a host's stored password, reading ~/.ssh/config.
    std::function<void(const UUID&)> deleteHostPassword;
    std::function<std::vector<SSHConfigEntry>()> loadSSHConfigHosts;
    // This desktop's X server and window manager (desktopSessionProcessIDs over the application's X
    // connection when absent).
    std::function<std::unordered_set<std::int32_t>()> findDesktopSessionProcesses;
    // A thermal reading of this machine, made off the main thread while a remote host is shown
    // (ThermalSensorsCollector when absent).
    std::function<ThermalSnapshot()> sampleLocalThermal;

    static TelemetryStoreEnvironment standard();
};

// Declares an observed field: its getter, its setter (notify rule and change action) and its storage.
#define ORVANTIS_STORE_FIELD(Type, name, Setter)                                                              \
public:                                                                                                         \
    const Type& name() const { return name##_; }                                                              \
    void Setter(Type value);                                                                                    \
                                                                                                                \
private:                                                                                                        \
    Type name##_;

// The one state object of the application, on the main thread. Each observed field notifies through its
// signal only when an assignment changes it (in-place changes and the two pending administrator requests
// always notify); its change action runs on every assignment, before the signal.
class TelemetryStore final : public QObject {
    Q_OBJECT

public:
    struct TerminationBanner {
        UUID id;
        std::string message;
        bool isSuccess = false;
        std::optional<ProcessEntry> retryForceEntry;
        bool operator==(const TerminationBanner&) const = default;
    };

    struct SamplingControlState {
        bool isPaused = false;
        bool isInteracting = false;
        bool isBackground = false;
        bool isProcessesPageShown = false;
        bool forceProcesses = false;
        bool forcePorts = false;
        double interval = 1.0;
    };

    static constexpr int historyCapacity = 60;
    static constexpr int perCoreCapacity = 60;
    static constexpr int processHistoryCapacity = 40;

    explicit TelemetryStore(HardwareInfo hardware, TelemetryStoreEnvironment environment = TelemetryStoreEnvironment::standard());
    ~TelemetryStore() override;

    ORVANTIS_STORE_FIELD(HardwareInfo, hardware, setHardware)
    ORVANTIS_STORE_FIELD(SystemProfile, systemProfile, setSystemProfile)
    ORVANTIS_STORE_FIELD(std::vector<RemoteHostConfig>, savedRemoteHosts, setSavedRemoteHosts)
    ORVANTIS_STORE_FIELD(std::optional<UUID>, activeRemoteHostID, setActiveRemoteHostID)
    ORVANTIS_STORE_FIELD(RemoteConnectionState, connectionState, setConnectionState)
    ORVANTIS_STORE_FIELD(bool, isHostSheetPresented, setIsHostSheetPresented)

    ORVANTIS_STORE_FIELD(std::optional<CPUSnapshot>, currentCPU, setCurrentCPU)
    ORVANTIS_STORE_FIELD(std::optional<MemorySnapshot>, currentMemory, setCurrentMemory)
    ORVANTIS_STORE_FIELD(std::optional<GPUSnapshot>, currentGPU, setCurrentGPU)
    ORVANTIS_STORE_FIELD(std::optional<DiskIOSnapshot>, currentDisk, setCurrentDisk)
    ORVANTIS_STORE_FIELD(std::vector<VolumeInfo>, volumes, setVolumes)
    ORVANTIS_STORE_FIELD(std::optional<NVMeSMARTInfo>, nvmeSMART, setNvmeSMART)
    ORVANTIS_STORE_FIELD(std::optional<NetworkSnapshot>, currentNetwork, setCurrentNetwork)
    ORVANTIS_STORE_FIELD(std::vector<ListeningPortEntry>, listeningPorts, setListeningPorts)
    ORVANTIS_STORE_FIELD(std::optional<ThermalSnapshot>, currentThermal, setCurrentThermal)
    ORVANTIS_STORE_FIELD(std::vector<TelemetryHistoryPoint>, history, setHistory)
    ORVANTIS_STORE_FIELD(std::vector<std::vector<double>>, perCoreHistory, setPerCoreHistory)
    ORVANTIS_STORE_FIELD(std::vector<ProcessEntry>, processes, setProcesses)
    ORVANTIS_STORE_FIELD(std::int64_t, processCount, setProcessCount)
    ORVANTIS_STORE_FIELD(std::int64_t, guiAppCount, setGuiAppCount)
    ORVANTIS_STORE_FIELD(std::int64_t, totalThreadCount, setTotalThreadCount)
    ORVANTIS_STORE_FIELD(std::vector<ProcessEntry>, topCPUProcesses, setTopCPUProcesses)
    ORVANTIS_STORE_FIELD(std::vector<ProcessEntry>, topMemoryProcesses, setTopMemoryProcesses)
    using ProcessHistoryMap = std::map<Pid, std::vector<ProcessSamplePoint>>;
    ORVANTIS_STORE_FIELD(ProcessHistoryMap, selectedProcessHistory, setSelectedProcessHistory)
    ORVANTIS_STORE_FIELD(std::int64_t, flightRecorderRevision, setFlightRecorderRevision)

    ORVANTIS_STORE_FIELD(AppLanguage, languageSetting, setLanguageSetting)
    ORVANTIS_STORE_FIELD(bool, isSidebarCollapsed, setIsSidebarCollapsed)
    ORVANTIS_STORE_FIELD(bool, keepRunningInMenuBar, setKeepRunningInMenuBar)
    ORVANTIS_STORE_FIELD(bool, recordFlightInBackground, setRecordFlightInBackground)
    ORVANTIS_STORE_FIELD(bool, isMainWindowVisible, setIsMainWindowVisible)
    ORVANTIS_STORE_FIELD(bool, isMenuBarPopoverOpen, setIsMenuBarPopoverOpen)
    ORVANTIS_STORE_FIELD(bool, isHudVisible, setIsHudVisible)
    ORVANTIS_STORE_FIELD(HudLayoutMode, hudLayout, setHudLayout)
    ORVANTIS_STORE_FIELD(bool, hudClickThrough, setHudClickThrough)
    ORVANTIS_STORE_FIELD(bool, liveDockIconEnabled, setLiveDockIconEnabled)
    ORVANTIS_STORE_FIELD(bool, isPaused, setIsPaused)
    ORVANTIS_STORE_FIELD(double, samplingInterval, setSamplingInterval)
    ORVANTIS_STORE_FIELD(bool, useNormalizedCPUScale, setUseNormalizedCPUScale)
    ORVANTIS_STORE_FIELD(AppAppearance, appearanceMode, setAppearanceMode)
    ORVANTIS_STORE_FIELD(NavSection, selectedSection, setSelectedSection)

    ORVANTIS_STORE_FIELD(std::vector<ProcessRowNode>, displayedRowNodes, setDisplayedRowNodes)
    ORVANTIS_STORE_FIELD(std::optional<Pid>, selectedProcessID, setSelectedProcessID)
    ORVANTIS_STORE_FIELD(std::optional<Pid>, inspectedProcessID, setInspectedProcessID)
    ORVANTIS_STORE_FIELD(std::int64_t, scrollToProcessRevision, setScrollToProcessRevision)
    ORVANTIS_STORE_FIELD(std::string, processSearchText, setProcessSearchText)
    ORVANTIS_STORE_FIELD(ProcessCategory, processCategory, setProcessCategory)
    ORVANTIS_STORE_FIELD(ProcessDisplayMode, processDisplayMode, setProcessDisplayMode)
    ORVANTIS_STORE_FIELD(bool, aggregateSubtreeMetrics, setAggregateSubtreeMetrics)
    ORVANTIS_STORE_FIELD(std::set<Pid>, expandedProcessIDs, setExpandedProcessIDs)
    ORVANTIS_STORE_FIELD(ProcessSortColumn, sortColumn, setSortColumn)
    ORVANTIS_STORE_FIELD(bool, sortAscending, setSortAscending)
    ORVANTIS_STORE_FIELD(std::optional<ProcessDeveloperContext>, inspectedDeveloperContext, setInspectedDeveloperContext)
    ORVANTIS_STORE_FIELD(bool, isLoadingDeveloperContext, setIsLoadingDeveloperContext)

    ORVANTIS_STORE_FIELD(std::optional<std::string>, actionErrorMessage, setActionErrorMessage)
    ORVANTIS_STORE_FIELD(std::set<Pid>, frozenByOrvantisPIDs, setFrozenByOrvantisPIDs)
    using PriorityMap = std::map<Pid, ProcessPriorityTier>;
    ORVANTIS_STORE_FIELD(PriorityMap, priorityByPID, setPriorityByPID)
    ORVANTIS_STORE_FIELD(std::vector<ContainerInfo>, containers, setContainers)
    ORVANTIS_STORE_FIELD(std::optional<TerminationBanner>, terminationBanner, setTerminationBanner)
    ORVANTIS_STORE_FIELD(std::optional<PendingAdminTermination>, pendingAdminTermination, setPendingAdminTermination)
    ORVANTIS_STORE_FIELD(std::optional<PendingAdminPriority>, pendingAdminPriority, setPendingAdminPriority)

    ORVANTIS_STORE_FIELD(UpdateState, updateState, setUpdateState)
    ORVANTIS_STORE_FIELD(std::optional<AvailableUpdate>, availableUpdate, setAvailableUpdate)
    ORVANTIS_STORE_FIELD(bool, isUpdateSheetPresented, setIsUpdateSheetPresented)
    ORVANTIS_STORE_FIELD(bool, autoCheckUpdates, setAutoCheckUpdates)
    ORVANTIS_STORE_FIELD(std::optional<std::string>, skippedUpdateVersion, setSkippedUpdateVersion)

public:
    // In-place change: flips the flag, always notifies, runs the change action.
    void toggleAggregateSubtreeMetrics();

    std::function<void(bool)> onKeepRunningInMenuBarChanged;
    std::function<void()> onHudSettingsChanged;

    const AppUpdateManager& updateManager() const { return *updateManager_; }
    std::uint32_t currentUID() const { return currentUID_; }
    DockTileController& dockTileController() { return *dockTileController_; }
    FlightRecorderStore& flightRecorder() { return *flightRecorder_; }
    const FlightRecorderStore& flightRecorder() const { return *flightRecorder_; }
    // For work off the main thread that may outlive the store.
    std::shared_ptr<FlightRecorderStore> sharedFlightRecorder() const { return flightRecorder_; }
    FrozenProcessJournal& frozenJournal() { return frozenJournal_; }
    QSettings& settings() { return *settings_; }
    // The backends this store samples over; the host sheet's connection test makes its own through it.
    const std::shared_ptr<TelemetryBackendFactory>& backendFactory() const { return backends_; }
    std::int64_t sessionGeneration() const { return sessionGeneration_; }
    const RunningAppsMap& cachedRunningApps() const { return cachedRunningApps_; }

    // The language texts are shown in; "system" is resolved anew at every call.
    ResolvedLanguage lang() const;
    // The Polish or the English text, by lang().
    std::string_view text(std::string_view polish, std::string_view english) const;
    void applyAppearance();
    // Shows the page named by its English key ("overview", "processes", …, "systemInfo"); others do nothing.
    void navigateToSectionKey(std::string_view key);

    // Lifecycle.
    void start();
    void stop();
    void resumeAllLocallyFrozenProcesses();

    // Ends the running session and starts one for the host (none: this machine). Store-internal; the host
    // operations call it.
    void restartSamplingSession(const std::optional<RemoteHostConfig>& remoteHost);
    // The saved configuration of the shown host.
    std::optional<RemoteHostConfig> activeRemoteHost() const;

    // One sample of the current session, on the main thread. The maps and lists are built off the main
    // thread when the bundle has processes, otherwise absent. The bundle is taken whole so its lists move in.
    void applyBackendTick(std::int64_t generation, TelemetryTickBundle bundle,
        std::optional<std::map<Pid, ProcessEntry>> processMap,
        std::optional<std::vector<ProcessEntry>> topCPU, std::optional<std::vector<ProcessEntry>> topMemory,
        const std::optional<std::string>& remoteLabel);

    // Process table.
    void toggleSort(ProcessSortColumn column);
    void toggleProcessExpanded(Pid pid);
    void expandAllProcesses();
    void collapseAllProcesses();
    std::optional<ProcessRowNode> rowNode(Pid pid) const;
    std::vector<ProcessEntry> childProcesses(Pid pid) const;
    std::optional<ProcessEntry> selectedProcess() const;
    std::optional<ProcessEntry> inspectedProcess() const;
    void inspectProcess(Pid pid);
    void jumpToProcess(Pid pid);
    void loadDeveloperContext(const ProcessEntry& entry);
    double displayCPU(const ProcessEntry& entry) const;
    double displayCPU(const ProcessRowNode& node) const;
    std::uint64_t displayMemoryBytes(const ProcessRowNode& node) const;
    std::uint64_t displayDiskBytesPerSec(const ProcessRowNode& node) const;
    double displayPowerWatts(const ProcessRowNode& node) const;
    std::int64_t displayThreadCount(const ProcessRowNode& node) const;

    // This desktop's X server and window manager while this machine is shown, else empty. Found once, at
    // the first call. Freezing them would lock the desktop with no way to click "Resume", ending them ends
    // the session: every freeze control goes through isProtected(), and a kill that asks no confirmation
    // (the palette's) leaves these pids out.
    const std::unordered_set<Pid>& extraProtectedPIDs() const;
    // Whether the entry, a process of the shown host, may not be frozen: the protection policy with
    // extraProtectedPIDs(). suspendProcess() refuses exactly these.
    bool isProtected(const ProcessEntry& entry) const;

    // This machine's thermal state from its latest thermal snapshot, whatever host is shown; absent
    // when no CPU or GPU temperature can be read here. Notifies through localThermalStateChanged().
    std::optional<ThermalState> localThermalState() const { return localThermalState_; }
    // The state a snapshot tells: absent without a CPU or GPU reading.
    static std::optional<ThermalState> knownThermalState(const ThermalSnapshot& snapshot);

    // Process actions; each publishes its outcome later through the banner, the alert or a pending request.
    // By value: callers pass entries of the published lists, which a termination may change at once.
    // A local signal (terminate, force, group, the administrator retry) goes only to the process the
    // entry was sampled from: when the pid's start time is more than 2 s off the entry's, nothing is
    // sent and the entry reads as already exited.
    void terminateProcess(ProcessEntry entry, bool force);
    void terminateProcessGroup(ProcessEntry entry, bool force);
    void terminateWithAdmin(const ProcessEntry& entry, bool force);
    void suspendProcess(const ProcessEntry& entry);
    void resumeProcess(const ProcessEntry& entry);
    void setProcessPriority(const ProcessEntry& entry, ProcessPriorityTier tier);
    void setProcessPriorityWithAdmin(const ProcessEntry& entry, ProcessPriorityTier tier);

    // Ports, containers and one-off refreshes.
    void controlContainer(const ContainerInfo& container, const std::string& action);
    std::optional<ContainerInfo> container(const ListeningPortEntry& port) const;
    ProcessEntry processEntry(const ListeningPortEntry& port) const;
    void openPortInBrowser(const ListeningPortEntry& port);
    void copyCurlCommand(const ListeningPortEntry& port);
    void refreshDiskAndSMART();
    void refreshListeningPorts();
    void revealInFinder(const ProcessEntry& entry);
    // Shows the file selected in the desktop's file manager, else opens the folder that holds it.
    void revealInFileManager(const std::filesystem::path& file);
    // Where the browser and the clipboard go; tests replace them.
    std::function<void(const QUrl&)> openURL;

    // Saved hosts and host switching.
    std::string activeHostStorageKey() const;
    bool isAppleHost() const;
    std::vector<FlightFrame> flightFrames(FlightTimeWindow window, int maxPoints) const;
    void addOrUpdateRemoteHost(const RemoteHostConfig& host);
    // By value: callers pass entries of savedRemoteHosts, which these operations replace.
    void deleteRemoteHost(UUID id);
    void connectToRemoteHost(RemoteHostConfig host);
    void retryActiveRemoteConnection();
    void switchToLocal();
    // The host entries of the user's ssh configuration; importing one saves `entry.toRemoteHostConfig()`.
    std::vector<SSHConfigEntry> importSSHConfigHosts() const;

    // Operations of the process table, the actions and the refreshes.
    void recomputeDisplayedProcesses();
    void refreshContainers();
    void refreshSystemProfile();
    void showTerminationBanner(const std::string& message, bool isSuccess, std::optional<ProcessEntry> retryForceEntry);

    // The updater. Each returns at once; the manager's work runs off the main thread and its results
    // come back through the store's link.
    void openUpdateSheet();
    void openUpdateSheetAndCheck();
    void checkForUpdates(bool manual);
    void checkForUpdatesInBackgroundIfDue();
    void skipAvailableUpdate();
    void openManualDownload();
    void downloadAndInstallAvailableUpdate();
    // Starts the verified bundle's program once this copy has quit, then quits.
    void launchStagedVersion(const std::filesystem::path& stagedApp);
    // The bundle this program runs from: the parent of the executable's bin/, else its folder.
    static std::filesystem::path runningBundleLocation();
    // Installed by the shell: quits the application for an update (the quit work still runs).
    std::function<void()> quitForUpdate;

    // Read on the main thread by the session once per turn; clears the refresh requests unless the user
    // is interacting.
    SamplingControlState readSamplingControlState();
    // The session publishes its connection result and states through these (main thread).
    void publishConnection(std::int64_t generation, const HardwareInfo& hardware, const SystemProfile& profile,
        const std::optional<std::string>& hostLabel);
    void publishConnectionState(std::int64_t generation, const RemoteConnectionState& state);

signals:
    void hardwareChanged();
    void systemProfileChanged();
    void savedRemoteHostsChanged();
    void activeRemoteHostIDChanged();
    void connectionStateChanged();
    void isHostSheetPresentedChanged();
    void currentCPUChanged();
    void currentMemoryChanged();
    void currentGPUChanged();
    void currentDiskChanged();
    void volumesChanged();
    void nvmeSMARTChanged();
    void currentNetworkChanged();
    void listeningPortsChanged();
    void currentThermalChanged();
    void historyChanged();
    void perCoreHistoryChanged();
    void processesChanged();
    void processCountChanged();
    void guiAppCountChanged();
    void totalThreadCountChanged();
    void topCPUProcessesChanged();
    void topMemoryProcessesChanged();
    void selectedProcessHistoryChanged();
    void flightRecorderRevisionChanged();
    void languageSettingChanged();
    void isSidebarCollapsedChanged();
    void keepRunningInMenuBarChanged();
    void recordFlightInBackgroundChanged();
    void isMainWindowVisibleChanged();
    void isMenuBarPopoverOpenChanged();
    void isHudVisibleChanged();
    void hudLayoutChanged();
    void hudClickThroughChanged();
    void liveDockIconEnabledChanged();
    void isPausedChanged();
    void samplingIntervalChanged();
    void useNormalizedCPUScaleChanged();
    void appearanceModeChanged();
    void selectedSectionChanged();
    void displayedRowNodesChanged();
    void selectedProcessIDChanged();
    void inspectedProcessIDChanged();
    void scrollToProcessRevisionChanged();
    void processSearchTextChanged();
    void processCategoryChanged();
    void processDisplayModeChanged();
    void aggregateSubtreeMetricsChanged();
    void expandedProcessIDsChanged();
    void sortColumnChanged();
    void sortAscendingChanged();
    void inspectedDeveloperContextChanged();
    void isLoadingDeveloperContextChanged();
    void actionErrorMessageChanged();
    void frozenByOrvantisPIDsChanged();
    void priorityByPIDChanged();
    void containersChanged();
    void terminationBannerChanged();
    void pendingAdminTerminationChanged();
    void pendingAdminPriorityChanged();
    void updateStateChanged();
    void availableUpdateChanged();
    void isUpdateSheetPresentedChanged();
    void autoCheckUpdatesChanged();
    void skippedUpdateVersionChanged();
    void localThermalStateChanged();

private:
    template <typename T>
    static bool storeValue(T& field, T&& value)
    {
        const bool changed = !(field == value);
        field = std::move(value);
        return changed;
    }

    void resetTelemetryForNodeSwitch(bool isRemote);
    void appendHistory(const CPUSnapshot& cpu, const MemorySnapshot& memory, const std::optional<GPUSnapshot>& gpu,
        const DiskIOSnapshot& disk, const NetworkSnapshot& net);
    void recordCurrentFlightFrame(const CPUSnapshot& cpu, const MemorySnapshot& memory,
        const std::optional<GPUSnapshot>& gpu, const DiskIOSnapshot& disk, const NetworkSnapshot& net);
    void redrawDockTile();
    void recoverOrphanedFrozenProcesses();
    void refreshRunningAppsCache();
    void installWorkspaceObservers();
    void saveUpdateSettings();
    void finishUpdateCheck(bool manual, const std::expected<std::optional<AvailableUpdate>, UpdateError>& outcome);
    void failUpdateFlow(std::string message);
    // The store's stop(), then the shell's quit: the swap script or the new copy waits for this pid.
    void handOverForUpdate();
    std::vector<std::vector<double>> emptyPerCoreSeries(const HardwareInfo& forHardware) const;
    void runOnMainThreadLater(int delayMs, std::function<void(TelemetryStore&)> work);
    // Process actions' internals.
    void scheduleTerminationVerification(const ProcessEntry& entry, bool force);
    void removeTerminatedProcessImmediately(Pid pid, bool isLocal);
    void terminateLocalProcess(const ProcessEntry& entry, bool force);
    void terminateRemoteProcess(const ProcessEntry& entry, bool force, bool useSudo);
    // Through the given backend of the given host, whichever host is shown when the request is made.
    void terminateRemoteProcessOn(std::shared_ptr<TelemetryBackend> backend, std::optional<UUID> host,
        const ProcessEntry& entry, bool force, bool useSudo);
    void recordPriority(Pid pid, ProcessPriorityTier tier);
    void terminateLocalSignalled(const ProcessEntry& entry, bool force);
    // False, with the entry shown as already exited, when its pid now runs another process.
    bool confirmLocalTarget(const ProcessEntry& entry);
    void showAlreadyExited(const ProcessEntry& entry);
    void setLocalThermal(const ThermalSnapshot& snapshot);
    void sampleLocalThermalInBackground();
    std::optional<UUID> hostAtCall() const { return activeRemoteHostID_; }
    void persistRemoteHosts();

    std::shared_ptr<QSettings> settings_;
    std::shared_ptr<TelemetryBackendFactory> backends_;
    std::shared_ptr<SessionClock> clock_;
    std::function<SystemProfile()> collectSystemProfile_;
    std::function<void(const UUID&)> deleteHostPassword_;
    std::function<std::vector<SSHConfigEntry>()> loadSSHConfigHosts_;
    std::shared_ptr<AppUpdateManager> updateManager_;
    // From the install request until it fails, ends in a manual install or hands over: one swap at a time.
    bool isUpdateFlowRunning_ = false;
    std::uint32_t currentUID_ = 0;

    std::int64_t sampleCounter_ = 0;
    std::optional<std::stop_source> samplingTask_;
    RunningAppsMap cachedRunningApps_;
    std::unique_ptr<RunningApplicationsWatcher> workspaceObserver_;
    bool needsImmediateProcessRefresh_ = false;
    bool needsImmediatePortsRefresh_ = false;
    QTimer bannerDismissTimer_;
    std::unique_ptr<DockTileController> dockTileController_;
    HardwareInfo localHardware_;
    std::optional<SystemProfile> localSystemProfile_;
    FrozenProcessJournal frozenJournal_;
    // Shared with the pages' window queries, which may still run on a worker when the store ends.
    std::shared_ptr<FlightRecorderStore> flightRecorder_;
    std::shared_ptr<TelemetryBackend> localBackend_;
    std::shared_ptr<TelemetryBackend> activeBackend_;
    std::int64_t sessionGeneration_ = 0;
    // One container fetch at a time: a slow runtime must not pile up fetches, one per page visit.
    bool containersFetchRunning_ = false;
    bool containersFetchWanted_ = false;
    std::map<Pid, ProcessEntry> processByPID_;
    std::unordered_set<Pid> expandablePIDs_;
    std::unordered_map<Pid, std::vector<ProcessEntry>> directChildrenByPID_;
    // The row of each listed pid in displayedRowNodes_.
    std::unordered_map<Pid, std::size_t> nodeByPID_;
    std::shared_ptr<SessionLink> link_;
    std::function<std::unordered_set<Pid>()> findDesktopSessionProcesses_;
    mutable std::optional<std::unordered_set<Pid>> desktopSessionPIDs_;
    std::function<ThermalSnapshot()> sampleLocalThermal_;
    std::optional<ThermalState> localThermalState_;
    QTimer localThermalTimer_;
    bool isLocalThermalReadPending_ = false;
};

#undef ORVANTIS_STORE_FIELD

}
