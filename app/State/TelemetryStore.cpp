/*
 * Builds the application's state object and ends it; the remaining operations it declares are not
 * defined here. The standard environment gathers the real settings, folders, backends and clock,
 * and the constructor takes these over, puts defaults where optional hooks are absent, then loads
 * the stored settings into the fields. Sampling does not begin during construction. On destruction
 * the link to the session threads is cut before the running session is asked to stop. Two small
 * helpers serve the rest of the store: empty per-core series and delayed work on the main thread.
 */
#include "app/State/TelemetryStore.hpp"

#include "app/Design/AppBrand.hpp"
#include "app/State/DesktopSessionProcesses.hpp"
#include "app/State/RunningApplications.hpp"
#include "app/State/SamplingSession.hpp"
#include "app/State/SettingsFile.hpp"
#include "app/State/StoreSettings.hpp"
#include "app/State/X11Properties.hpp"
#include "core/Collectors/ThermalSensorsCollector.hpp"
#include "core/Remote/SSHConfigParser.hpp"
#include "core/Remote/SSHKeychainStore.hpp"
#include "core/Services/DataFolder.hpp"
#include "core/Updates/URLSessionUpdateTransport.hpp"

#include <charconv>
#include <unistd.h>

// POSIX leaves this declaration to the program. It stays outside the namespace, since inside it
// would name a different variable, orvantis::environ.
extern char** environ;

namespace orvantis {

namespace {

// How often this machine's temperatures are read while another host is shown.
constexpr int localThermalIntervalMs = 2000;

// An optional sign and digits only; anything else (or an overflow) gives 0.
std::int64_t buildNumberValue(const QString& text)
{
    // The view below points into this string, so the string has to live until parsing ends.
    const std::string digits = text.toStdString();
    std::string_view view = digits;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts a minus but no plus.
    if (!view.empty() && (view.front() == '+' || view.front() == '-')) {
        negative = view.front() == '-';
        view.remove_prefix(1);
    }
    // Catches empty text, a lone sign and a second sign: "+-5" leaves "-5" here and gives 0.
    if (view.empty() || view.find_first_not_of("0123456789") != std::string_view::npos) {
        return 0;
    }
    std::int64_t value = 0;
    // The magnitude is parsed without its sign, so "9223372036854775808" overflows and gives 0,
    // with or without a minus in front.
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size()) {
        return 0;
    }
    // The value lies between 0 and the largest 64-bit integer, so negating it cannot overflow.
    return negative ? -value : value;
}

// The updater is built with this version, so a version text that does not parse is replaced by a
// fixed one. An unreadable build number alone does not cause that; it is passed on as 0.
AppVersion currentAppVersion()
{
    const std::int64_t build = buildNumberValue(AppBrand::buildNumber());
    if (auto version = AppVersion::parse(AppBrand::appVersion().toStdString(), build)) {
        return *version;
    }
    return AppVersion(1, 2, 1, 4);
}

// Splits each entry at its first equals sign, so "A=b=c" gives A the value "b=c". Entries without
// one are skipped, and for a repeated name the first value stays, because emplace does not
// overwrite.
std::map<std::string, std::string> processEnvironment()
{
    std::map<std::string, std::string> variables;
    // The array itself may be null, for instance after clearenv(), so it is tested as well as its
    // terminating null entry.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (const auto equals = text.find('='); equals != std::string_view::npos) {
            variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
        }
    }
    return variables;
}

}

// Leaves the update transport, the desktop process lookup and the thermal sampler unset; the
// constructor supplies its defaults for those.
TelemetryStoreEnvironment TelemetryStoreEnvironment::standard()
{
    TelemetryStoreEnvironment environment;
    environment.settings = settings_file::openUserSettings();
    if (auto folder = orvantisDataFolder()) {
        environment.dataFolder = *folder;
    } else {
        // No private folder could be made: the journal's writes then fail quietly and frames stay in memory.
        environment.dataFolder = "/dev/null/Orvantis";
        // With this off, the constructor gives the flight recorder no database path at all, while
        // the journal still receives the unusable folder.
        environment.flightPersistence = false;
    }
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    environment.makeDockTileSink = [] { return applicationIconSink(); };
    environment.environment = processEnvironment();
    environment.collectSystemProfile = [] { return SystemProfile::collect(); };
    environment.deleteHostPassword = [](const UUID& id) { SSHKeychainStore::shared().deletePassword(id); };
    environment.loadSSHConfigHosts = [] { return SSHConfigParser::loadDefault(); };
    return environment;
}

// Settings must not be null: the body dereferences them. Members initialise in the header's
// declaration order, not the order of this list. That order matters for the profile collector,
// which is called for systemProfile_ before it is moved into collectSystemProfile_; swapping the
// two declarations would leave an unspecified function to test and call.
TelemetryStore::TelemetryStore(HardwareInfo hardware, TelemetryStoreEnvironment environment)
    : hardware_(hardware)
    , systemProfile_(environment.collectSystemProfile ? environment.collectSystemProfile() : SystemProfile::collect())
    , savedRemoteHosts_()
    , activeRemoteHostID_()
    , connectionState_()
    , isHostSheetPresented_(false)
    , currentCPU_()
    , currentMemory_()
    , currentGPU_()
    , currentDisk_()
    , volumes_()
    , nvmeSMART_()
    , currentNetwork_()
    , listeningPorts_()
    , currentThermal_()
    , history_()
    , perCoreHistory_()
    , processes_()
    , processCount_(0)
    , guiAppCount_(0)
    , totalThreadCount_(0)
    , topCPUProcesses_()
    , topMemoryProcesses_()
    , selectedProcessHistory_()
    , flightRecorderRevision_(0)
    , languageSetting_(AppLanguage::system)
    , isSidebarCollapsed_(false)
    , keepRunningInMenuBar_(true)
    , recordFlightInBackground_(true)
    , isMainWindowVisible_(true)
    , isMenuBarPopoverOpen_(false)
    , isHudVisible_(false)
    , hudLayout_(HudLayoutMode::compactBars)
    , hudClickThrough_(false)
    , liveDockIconEnabled_(true)
    , isPaused_(false)
    , samplingInterval_(1.0)
    , useNormalizedCPUScale_(true)
    , appearanceMode_(AppAppearance::system)
    , selectedSection_(NavSection::overview)
    , displayedRowNodes_()
    , selectedProcessID_()
    , inspectedProcessID_()
    , scrollToProcessRevision_(0)
    , processSearchText_()
    , processCategory_(ProcessCategory::all)
    , processDisplayMode_(ProcessDisplayMode::smartGroups)
    , aggregateSubtreeMetrics_(true)
    , expandedProcessIDs_()
    , sortColumn_(ProcessSortColumn::cpu)
    , sortAscending_(false)
    , inspectedDeveloperContext_()
    , isLoadingDeveloperContext_(false)
    , actionErrorMessage_()
    , frozenByOrvantisPIDs_()
    , priorityByPID_()
    , containers_()
    , terminationBanner_()
    , pendingAdminTermination_()
    , pendingAdminPriority_()
    , updateState_(UpdateStates::Idle {})
    , availableUpdate_()
    , isUpdateSheetPresented_(false)
    , autoCheckUpdates_(true)
    , skippedUpdateVersion_()
    , settings_(std::move(environment.settings))
    , backends_(std::move(environment.backends))
    , clock_(environment.clock ? std::move(environment.clock) : bootTimeSessionClock())
    , collectSystemProfile_(environment.collectSystemProfile ? std::move(environment.collectSystemProfile)
                                                             : [] { return SystemProfile::collect(); })
    , deleteHostPassword_(std::move(environment.deleteHostPassword))
    , loadSSHConfigHosts_(std::move(environment.loadSSHConfigHosts))
    , updateManager_(std::make_shared<AppUpdateManager>(UpdateConfig::current(environment.environment),
          currentAppVersion(), environment.updateTransport ? environment.updateTransport
                                                         : std::make_shared<URLSessionUpdateTransport>()))
    , currentUID_(getuid())
    , dockTileController_(std::make_unique<DockTileController>(
          environment.makeDockTileSink ? environment.makeDockTileSink() : applicationIconSink()))
    , localHardware_(hardware)
    , frozenJournal_(environment.dataFolder)
    , flightRecorder_(std::make_shared<FlightRecorderStore>(FlightRecorderStore::defaultRingCapacity,
          environment.flightPersistence
              ? std::optional(environment.dataFolder / "flight_recorder.sqlite")
              : std::nullopt,
          environment.flightPersistence))
    , link_(std::make_shared<SessionLink>(this))
    , findDesktopSessionProcesses_(environment.findDesktopSessionProcesses
              ? std::move(environment.findDesktopSessionProcesses)
              : [] { return desktopSessionProcessIDs(x11Connection()); })
    , sampleLocalThermal_(environment.sampleLocalThermal ? std::move(environment.sampleLocalThermal)
                                                         : [] { return ThermalSensorsCollector::sample(std::nullopt); })
{
    // Both timers are only configured here; neither starts in the constructor. The banner's fires
    // once per start, the thermal one repeats.
    bannerDismissTimer_.setSingleShot(true);
    connect(&bannerDismissTimer_, &QTimer::timeout, this, [this] { setTerminationBanner(std::nullopt); });
    localThermalTimer_.setInterval(localThermalIntervalMs);
    connect(&localThermalTimer_, &QTimer::timeout, this, [this] { sampleLocalThermalInBackground(); });

    // Stored values go straight into the fields, not through the setters, so loading them runs no
    // change action and emits no signal.
    const StoredSettings stored = readStoredSettings(*settings_);
    languageSetting_ = stored.language;
    appearanceMode_ = stored.appearance;
    liveDockIconEnabled_ = stored.liveDockIcon;
    processDisplayMode_ = stored.processDisplayMode;
    aggregateSubtreeMetrics_ = stored.aggregateSubtreeMetrics;
    keepRunningInMenuBar_ = stored.keepRunningInMenuBar;
    recordFlightInBackground_ = stored.recordFlightInBackground;
    hudLayout_ = stored.hudLayout;
    hudClickThrough_ = stored.hudClickThrough;
    autoCheckUpdates_ = stored.autoCheckUpdates;
    skippedUpdateVersion_ = stored.skippedUpdateVersion;
    savedRemoteHosts_ = stored.remoteHosts;

    perCoreHistory_ = emptyPerCoreSeries(hardware_);
    // A separate copy of this machine's profile, which later assignments to the published field
    // leave untouched.
    localSystemProfile_ = systemProfile_;
}

TelemetryStore::~TelemetryStore()
{
    // The session threads hold only the link: once it is cleared they post nothing more and end.
    link_->detach();
    // Empty when no session is held. The request only signals the stop; it does not wait for the
    // threads to end.
    if (samplingTask_) {
        samplingTask_->request_stop();
    }
}

// One empty series per logical core: 8 cores give 8. The minimum of 1 covers a count of zero, and
// keeps a negative count from turning into a huge size in the cast.
std::vector<std::vector<double>> TelemetryStore::emptyPerCoreSeries(const HardwareInfo& forHardware) const
{
    return std::vector<std::vector<double>>(static_cast<std::size_t>(std::max<std::int64_t>(forHardware.logicalCores, 1)));
}

// The store is the timer's context object, so the work runs on the store's thread and is dropped
// if the store is destroyed first. A delay of 0 still waits for the event loop and never runs
// inside this call.
void TelemetryStore::runOnMainThreadLater(int delayMs, std::function<void(TelemetryStore&)> work)
{
    QTimer::singleShot(delayMs, this, [this, work = std::move(work)] { work(*this); });
}

}
