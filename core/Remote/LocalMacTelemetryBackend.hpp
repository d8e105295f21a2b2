#pragma once

#include "core/Collectors/DiskMetricsCollector.hpp"
#include "core/Collectors/GPUMetricsCollector.hpp"
#include "core/Collectors/ListeningPortsCollector.hpp"
#include "core/Collectors/MemoryMetricsCollector.hpp"
#include "core/Collectors/NetworkMetricsCollector.hpp"
#include "core/Collectors/ProcessCollector.hpp"
#include "core/Collectors/SystemMetricsCollector.hpp"
#include "core/Remote/TelemetryBackend.hpp"

#include <mutex>
#include <unordered_map>

namespace orvantis {

// The backend for the machine the program runs on. It owns one of each stateful sampler, so a new
// backend starts every rate afresh. Neither connect() nor nextSample() ever throws.
class LocalMacTelemetryBackend final : public TelemetryBackend {
public:
    using RunningApps = std::unordered_map<std::int32_t, RunningAppMetadata>;

    explicit LocalMacTelemetryBackend(HardwareInfo hardware);

    // Replaces the running applications the next process sample uses; callable from any thread.
    void updateRunningApps(RunningApps runningApps);

    std::pair<HardwareInfo, SystemProfile> connect(std::stop_token stop) override;
    TelemetryTickBundle nextSample(
        bool includeProcesses, bool includePorts, bool includeSlowMetrics, std::stop_token stop) override;
    ProcessActionResult terminateProcess(std::int32_t pid, bool force, bool useSudo) override;
    ProcessActionResult suspendProcess(std::int32_t pid, const std::string& name) override;
    ProcessActionResult resumeProcess(std::int32_t pid) override;
    ProcessActionResult setProcessPriority(std::int32_t pid, ProcessPriorityTier tier, bool useSudo) override;
    using TelemetryBackend::setProcessPriority;
    std::optional<ProcessDeveloperContext> fetchDeveloperContext(
        std::int32_t pid, const std::string& processName, std::optional<Instant> startTime) override;
    std::vector<ContainerInfo> fetchContainers() override;
    ProcessActionResult controlContainer(
        const std::string& id, const std::string& socketPath, const std::string& action) override;
    void disconnect() override;

    // The SSD temperature that the thermal samples carry: the last health-log reading above 5 °C.
    static std::optional<double> nextCachedSSDTemperature(
        std::optional<double> cached, const std::optional<NVMeSMARTInfo>& smart);
    // Processes by pid in list order; a later entry with the same pid replaces the earlier one.
    static std::unordered_map<std::int32_t, ProcessEntry> processesByPID(const std::vector<ProcessEntry>& processes);

private:
    RunningApps runningAppsCopy();

    HardwareInfo hardware;
    SystemMetricsCollector cpuCollector;
    MemoryMetricsCollector memCollector;
    GPUMetricsCollector gpuCollector;
    DiskMetricsCollector diskCollector;
    NetworkMetricsCollector netCollector;
    ProcessCollector procCollector;
    // The sampling loop's socket owners; on-demand listings elsewhere read afresh.
    SocketOwnerCache portOwners;
    // Guards runningAppsSnapshot only; never held while sampling.
    std::mutex lock;
    RunningApps runningAppsSnapshot;
    // Touched only by connect() and nextSample(), which never overlap.
    std::unordered_map<std::int32_t, ProcessEntry> cachedPidMap;
    std::optional<double> cachedSSDTemp;
};

}
