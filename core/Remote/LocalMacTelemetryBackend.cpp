/*
 * Samples the local machine by calling its collectors and packing the results into one bundle per
 * tick. connect() is meant to run first: it takes the baseline readings that the first
 * nextSample() measures against. Slow metrics, processes and ports are gathered only on ticks that
 * ask for them, and the SSD temperature and process map kept from earlier ticks fill the gaps.
 * Process actions and container calls go straight to the collectors and touch none of that state.
 */
#include "core/Remote/LocalMacTelemetryBackend.hpp"

#include "core/Collectors/ContainerRuntimeCollector.hpp"
#include "core/Collectors/ListeningPortsCollector.hpp"
#include "core/Collectors/ProcessDeveloperContextCollector.hpp"
#include "core/Collectors/ThermalSensorsCollector.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace orvantis {

// hardware is declared before the collectors, so it is initialised first and they read it rather
// than the moved-from parameter. The core count is clamped to 1 to 1048576 so that the cast to int
// cannot overflow; 0 becomes 1.
LocalMacTelemetryBackend::LocalMacTelemetryBackend(HardwareInfo hardwareInfo)
    : hardware(std::move(hardwareInfo))
    , memCollector(hardware.totalMemoryBytes)
    , procCollector(static_cast<int>(std::clamp<std::int64_t>(hardware.logicalCores, 1, 1 << 20)))
{
}

void LocalMacTelemetryBackend::updateRunningApps(RunningApps runningApps)
{
    std::scoped_lock guard(lock);
    runningAppsSnapshot = std::move(runningApps);
}

LocalMacTelemetryBackend::RunningApps LocalMacTelemetryBackend::runningAppsCopy()
{
    // Copies under the lock, so a later updateRunningApps() cannot change the map while a process
    // sample reads it.
    std::scoped_lock guard(lock);
    return runningAppsSnapshot;
}

std::pair<HardwareInfo, SystemProfile> LocalMacTelemetryBackend::connect(std::stop_token stop)
{
    // These results are thrown away; the calls only leave the collectors a starting point for
    // their first rates.
    cpuCollector.prime();
    diskCollector.sampleIO();
    netCollector.sample();
    procCollector.sample(runningAppsCopy());

    // Gives the first sample a measuring interval of at least this length; cancelling ends the
    // wait, not the connect.
    std::mutex waitLock;
    // The stop-token overload of wait_for exists only on condition_variable_any. The predicate
    // stays false, so just the timeout or a stop request ends the wait.
    std::condition_variable_any wakeUp;
    std::unique_lock waitGuard(waitLock);
    wakeUp.wait_for(waitGuard, stop, std::chrono::milliseconds(150), [] { return false; });

    return { hardware, SystemProfile::collect() };
}

TelemetryTickBundle LocalMacTelemetryBackend::nextSample(
    bool includeProcesses, bool includePorts, bool includeSlowMetrics, std::stop_token)
{
    TelemetryTickBundle bundle;
    bundle.cpu = cpuCollector.sample();
    bundle.memory = memCollector.sample();
    bundle.gpu = gpuCollector.sample();
    bundle.disk = diskCollector.sampleIO();
    bundle.network = netCollector.sample();
    if (includeSlowMetrics) {
        bundle.volumes = DiskMetricsCollector::collectVolumes();
        bundle.smart = DiskMetricsCollector::collectNVMeSMART();
        cachedSSDTemp = nextCachedSSDTemperature(cachedSSDTemp, bundle.smart);
    }
    // Runs after the slow block so that a fresh SMART temperature already counts in this tick;
    // other ticks pass the cached one.
    bundle.thermal = ThermalSensorsCollector::sample(cachedSSDTemp);

    if (includeProcesses) {
        auto sample = procCollector.sample(runningAppsCopy());
        bundle.guiAppCount = std::count_if(sample.processes.begin(), sample.processes.end(),
            [](const ProcessEntry& entry) { return entry.isGUIApp; });
        bundle.totalThreads = sample.totalThreads;
        // The count and the map must both be taken before the list is moved into the bundle. The
        // map replaces the one from the previous process sample.
        cachedPidMap = processesByPID(sample.processes);
        bundle.processes = std::move(sample.processes);
        if (includePorts) {
            bundle.ports = ListeningPortsCollector::collect(cachedPidMap, portOwners);
        }
    } else if (includePorts && !cachedPidMap.empty()) {
        // Between process samples the ports are those of the processes known at the last one.
        bundle.ports = ListeningPortsCollector::collect(cachedPidMap, portOwners);
    }
    return bundle;
}

std::optional<double> LocalMacTelemetryBackend::nextCachedSSDTemperature(
    std::optional<double> cached, const std::optional<NVMeSMARTInfo>& smart)
{
    // With 41 cached, a missing health log or a reading of 0 keeps 41; a reading of 38 replaces
    // it.
    if (smart && smart->temperatureCelsius > 5) {
        return smart->temperatureCelsius;
    }
    return cached;
}

std::unordered_map<std::int32_t, ProcessEntry> LocalMacTelemetryBackend::processesByPID(
    const std::vector<ProcessEntry>& processes)
{
    std::unordered_map<std::int32_t, ProcessEntry> byPID;
    byPID.reserve(processes.size());
    for (const auto& entry : processes) {
        byPID.insert_or_assign(entry.pid, entry);
    }
    return byPID;
}

ProcessActionResult LocalMacTelemetryBackend::terminateProcess(std::int32_t pid, bool force, bool useSudo)
{
    // The process operations refuse pid 0, 1 and -1 before any system call (they would hit a
    // group or every process).
    return useSudo ? ProcessCollector::terminateWithAdminPrivileges(pid, force) : ProcessCollector::terminate(pid, force);
}

ProcessActionResult LocalMacTelemetryBackend::suspendProcess(std::int32_t pid, const std::string& name)
{
    return ProcessCollector::suspend(pid, name, {});
}

ProcessActionResult LocalMacTelemetryBackend::resumeProcess(std::int32_t pid)
{
    return ProcessCollector::resume(pid);
}

ProcessActionResult LocalMacTelemetryBackend::setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool useSudo)
{
    return useSudo ? ProcessCollector::setPriorityWithAdminPrivileges(pid, tier)
                   : ProcessCollector::setPriority(pid, tier);
}

std::optional<ProcessDeveloperContext> LocalMacTelemetryBackend::fetchDeveloperContext(
    std::int32_t pid, const std::string& processName, std::optional<Instant> startTime)
{
    return ProcessDeveloperContextCollector::shared().collect(pid, processName, startTime);
}

std::vector<ContainerInfo> LocalMacTelemetryBackend::fetchContainers()
{
    return ContainerRuntimeCollector::collectLocalContainers();
}

ProcessActionResult LocalMacTelemetryBackend::controlContainer(
    const std::string& id, const std::string& socketPath, const std::string& action)
{
    return ContainerRuntimeCollector::controlLocalContainer(id, socketPath, action);
}

void LocalMacTelemetryBackend::disconnect() {}

}
