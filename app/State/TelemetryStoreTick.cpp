/*
 * Takes one tick of samples into the store and derives the histories and flight frames from it.
 * Figures that a tick lacks are filled from the last shown values or from neutral samples, and
 * then the current values are set. The history point comes next, and it may lead to a flight
 * frame. That order matters, because the frame reads the process lists, the thermal state and the
 * hardware from the store's fields and not from arguments. A tick from an ended session changes
 * nothing.
 */
#include "app/State/TelemetryStore.hpp"
#include "app/State/UserInteraction.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace orvantis {

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;
constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;

CPUSnapshot zeroCPUSample()
{
    CPUSnapshot cpu;
    cpu.timestamp = std::chrono::system_clock::now();
    // The load fields are not set here; full idle keeps the sample consistent with a machine doing
    // nothing.
    cpu.idlePercent = 100;
    return cpu;
}

MemorySnapshot emptyMemorySample(std::uint64_t totalMemoryBytes)
{
    MemorySnapshot memory;
    memory.timestamp = std::chrono::system_clock::now();
    // With total, available and free all equal, the sample reads as unused memory until real
    // figures arrive.
    memory.totalBytes = totalMemoryBytes;
    memory.availableBytes = totalMemoryBytes;
    memory.freeBytes = totalMemoryBytes;
    return memory;
}

template <typename T>
T zeroSample()
{
    T sample;
    sample.timestamp = std::chrono::system_clock::now();
    return sample;
}

// A total of 0 gives 0 instead of a division by zero, and the clamp holds a used figure above the
// total at 100. For example, 6 GiB used of 8 GiB gives 75.
double memoryPercent(const MemorySnapshot& memory)
{
    if (memory.totalBytes == 0) {
        return 0;
    }
    return std::clamp(double(memory.usedBytes) / double(memory.totalBytes) * 100, 0.0, 100.0);
}

double coreLoad(const CoreCPUSample& core) { return std::clamp(core.userPercent + core.systemPercent, 0.0, 100.0); }

// Turns the level into a fixed number so that it can be stored in a flight frame beside the other
// percentages; a value outside the three cases counts as normal.
float pressurePercent(MemoryPressureLevel level)
{
    switch (level) {
    case MemoryPressureLevel::normal:
        return 20;
    case MemoryPressureLevel::warning:
        return 65;
    case MemoryPressureLevel::critical:
        return 95;
    }
    return 20;
}

}

void TelemetryStore::applyBackendTick(std::int64_t generation, TelemetryTickBundle bundle,
    std::optional<std::map<Pid, ProcessEntry>> processMap, std::optional<std::vector<ProcessEntry>> topCPU,
    std::optional<std::vector<ProcessEntry>> topMemory, const std::optional<std::string>& remoteLabel)
{
    if (generation != sessionGeneration_) {
        return;
    }
    if (remoteLabel && bundle.latencyMs) {
        setConnectionState(RemoteConnectionState { connection_state::Connected { *remoteLabel, *bundle.latencyMs } });
    }

    // Each sample falls back in the same order: this tick, the last shown value, a neutral one. A
    // tick with only network figures thus still yields a complete history point.
    const CPUSnapshot cpu = bundle.cpu ? *bundle.cpu : currentCPU_ ? *currentCPU_ : zeroCPUSample();
    const MemorySnapshot memory = bundle.memory ? *bundle.memory
        : currentMemory_                        ? *currentMemory_
                                                : emptyMemorySample(hardware_.totalMemoryBytes);
    const DiskIOSnapshot disk = bundle.disk ? *bundle.disk : currentDisk_ ? *currentDisk_ : zeroSample<DiskIOSnapshot>();
    const NetworkSnapshot net = bundle.network ? *bundle.network
        : currentNetwork_                      ? *currentNetwork_
                                               : zeroSample<NetworkSnapshot>();

    // The list, the map and both top lists are taken together or not at all, so they cannot
    // describe different ticks.
    const bool withProcesses = bundle.processes && processMap && topCPU && topMemory;
    std::int64_t threadTotal = 0;
    std::int64_t appCount = 0;
    std::optional<GPUSnapshot> gpu;
    if (withProcesses) {
        const auto& list = *bundle.processes;
        // Totals sent with the tick win over those counted from the list. Without them, three
        // processes with 4, 10 and 1 threads give 15.
        threadTotal = bundle.totalThreads.value_or(std::accumulate(list.begin(), list.end(), std::int64_t(0),
            [](std::int64_t sum, const ProcessEntry& entry) { return sum + entry.threadCount; }));
        appCount = bundle.guiAppCount.value_or(
            std::count_if(list.begin(), list.end(), [](const ProcessEntry& entry) { return entry.isGUIApp; }));
        // A tick with processes replaces the GPU sample even when it has none, which clears the
        // old value; a tick without processes keeps the last one.
        gpu = bundle.gpu;
    } else {
        gpu = bundle.gpu ? bundle.gpu : currentGPU_;
    }

    // Stands before the interaction check, so the local thermal state stays up to date even while
    // a gesture holds back the rest.
    if (!activeRemoteHostID_ && bundle.thermal) {
        setLocalThermal(*bundle.thermal);
    }
    // The rest of the tick is dropped, not queued: no value changes and no history point is added
    // until a tick arrives after the gesture.
    if (isUserInteracting()) {
        return;
    }

    setCurrentCPU(cpu);
    setCurrentMemory(memory);
    setCurrentGPU(gpu);
    setCurrentDisk(disk);
    setCurrentNetwork(net);
    // Thermal, volumes, drive health and ports are replaced only when the tick carries them;
    // otherwise the shown values stay.
    if (bundle.thermal) {
        setCurrentThermal(bundle.thermal);
    }
    if (bundle.volumes) {
        setVolumes(std::move(*bundle.volumes));
    }
    if (bundle.smart) {
        setNvmeSMART(bundle.smart);
    }
    if (bundle.ports) {
        setListeningPorts(std::move(*bundle.ports));
    }

    if (!withProcesses) {
        appendHistory(cpu, memory, gpu, disk, net);
        return;
    }

    // Counted before the list is moved from below.
    const auto listedCount = static_cast<std::int64_t>(bundle.processes->size());
    // The map first: observers of the process list look processes up through it.
    processByPID_ = std::move(*processMap);
    setProcesses(std::move(*bundle.processes));
    setProcessCount(listedCount);
    setGuiAppCount(appCount);
    setTotalThreadCount(threadTotal);
    setTopCPUProcesses(std::move(*topCPU));
    setTopMemoryProcesses(std::move(*topMemory));
    // Comes after the process setters because recordCurrentFlightFrame() reads processes_ and both
    // top lists; earlier, the frame would pair new CPU figures with old processes.
    appendHistory(cpu, memory, gpu, disk, net);
    if (selectedSection_ == NavSection::processes) {
        recomputeDisplayedProcesses();
    }

    // A set, so a process that is both selected and inspected gets one point per tick, not two.
    std::set<Pid> tracked;
    if (selectedProcessID_) {
        tracked.insert(*selectedProcessID_);
    }
    if (inspectedProcessID_) {
        tracked.insert(*inspectedProcessID_);
    }
    if (tracked.empty()) {
        if (!selectedProcessHistory_.empty()) {
            setSelectedProcessHistory({});
        }
        return;
    }
    ProcessHistoryMap series = selectedProcessHistory_;
    for (const Pid pid : tracked) {
        const auto entry = processByPID_.find(pid);
        // A tracked process missing from this tick gets no new point but keeps the ones it has.
        if (entry == processByPID_.end()) {
            continue;
        }
        const ProcessEntry& process = entry->second;
        auto& points = series[pid];
        points.push_back(ProcessSamplePoint { useNormalizedCPUScale_ ? process.cpuPercentNormalized : process.cpuPercentRaw,
            double(process.memoryBytes) / mebibyte,
            (double(process.diskReadBytesPerSec) + double(process.diskWriteBytesPerSec)) / mebibyte });
        // Drops the oldest points first: one point over the capacity removes exactly the first.
        if (points.size() > static_cast<std::size_t>(processHistoryCapacity)) {
            points.erase(points.begin(), points.end() - processHistoryCapacity);
        }
    }
    // Forgets processes that are no longer selected or inspected, so the map holds at most two
    // series.
    std::erase_if(series, [&](const auto& item) { return !tracked.contains(item.first); });
    selectedProcessHistory_ = std::move(series);
    emit selectedProcessHistoryChanged();
}

void TelemetryStore::appendHistory(const CPUSnapshot& cpu, const MemorySnapshot& memory,
    const std::optional<GPUSnapshot>& gpu, const DiskIOSnapshot& disk, const NetworkSnapshot& net)
{
    ++sampleCounter_;
    TelemetryHistoryPoint point;
    point.id = static_cast<int>(sampleCounter_);
    // The CPU sample dates the whole point. When that sample was carried over from an earlier
    // tick, the time repeats while the id still advances.
    point.timestamp = cpu.timestamp;
    point.cpuTotal = cpu.totalPercent;
    point.cpuUser = cpu.userPercent;
    point.cpuSystem = cpu.systemPercent;
    point.memoryUsedPercent = memoryPercent(memory);
    point.memoryUsedGB = double(memory.usedBytes) / gibibyte;
    point.memoryAppGB = double(memory.appMemoryBytes) / gibibyte;
    point.memoryWiredGB = double(memory.wiredBytes) / gibibyte;
    point.memoryCompressedGB = double(memory.compressedBytes) / gibibyte;
    point.memoryCachedGB = double(memory.cachedFilesBytes) / gibibyte;
    point.gpuUtilization = gpu ? gpu->deviceUtilizationPercent : 0;
    point.diskReadMBps = disk.readBytesPerSec / mebibyte;
    point.diskWriteMBps = disk.writeBytesPerSec / mebibyte;
    point.netRxMBps = net.rxBytesPerSec / mebibyte;
    point.netTxMBps = net.txBytesPerSec / mebibyte;

    history_.push_back(point);
    if (history_.size() > static_cast<std::size_t>(historyCapacity)) {
        history_.erase(history_.begin(), history_.end() - historyCapacity);
    }
    emit historyChanged();

    // A changed core count starts all series afresh, since old values could belong to different
    // cores.
    if (perCoreHistory_.size() != cpu.cores.size()) {
        perCoreHistory_.assign(cpu.cores.size(), {});
    }
    for (const CoreCPUSample& core : cpu.cores) {
        // The core id serves as the index into the series, so an id outside the range is skipped
        // to keep the access within bounds.
        if (core.id < 0 || static_cast<std::size_t>(core.id) >= perCoreHistory_.size()) {
            continue;
        }
        auto& values = perCoreHistory_[static_cast<std::size_t>(core.id)];
        values.push_back(coreLoad(core));
        if (values.size() > static_cast<std::size_t>(perCoreCapacity)) {
            values.erase(values.begin(), values.end() - perCoreCapacity);
        }
    }
    emit perCoreHistoryChanged();

    dockTileController_->update(cpu.totalPercent, point.memoryUsedPercent, isPaused_);

    // Frames are recorded while some part of the interface is visible, or in the background when
    // that is switched on.
    if (isMainWindowVisible_ || isMenuBarPopoverOpen_ || isHudVisible_ || recordFlightInBackground_) {
        recordCurrentFlightFrame(cpu, memory, gpu, disk, net);
    }
}

void TelemetryStore::recordCurrentFlightFrame(const CPUSnapshot& cpu, const MemorySnapshot& memory,
    const std::optional<GPUSnapshot>& gpu, const DiskIOSnapshot& disk, const NetworkSnapshot& net)
{
    const auto sinceEpoch = std::chrono::duration<double>(cpu.timestamp.time_since_epoch()).count();
    const auto timestampMs = static_cast<std::int64_t>(sinceEpoch * 1000);
    const std::string hostId = activeRemoteHostID_ ? activeRemoteHostID_->text() : std::string("local");

    // Averages the load of the cores whose topology has the given tier; cores without a known
    // topology are left out. Two cores at 30 and 50 give 40, and a tier without cores gives 0
    // instead of dividing by zero.
    auto tierMean = [&](CoreTier tier) {
        double sum = 0;
        int count = 0;
        for (const CoreCPUSample& core : cpu.cores) {
            const auto topology = hardware_.topology(core.id);
            if (topology && topology->tier == tier) {
                sum += coreLoad(core);
                ++count;
            }
        }
        return count == 0 ? 0.0 : sum / count;
    };

    double maxTemp = 0;
    if (currentThermal_) {
        // Prefers the hottest CPU reading, then the average, then 0 when neither is known.
        maxTemp = currentThermal_->cpuMaxCelsius.value_or(currentThermal_->cpuAverageCelsius.value_or(0));
    }
    // The package figure is the sum of the per-process estimates, not a sensor reading.
    const double packageWatts = std::accumulate(processes_.begin(), processes_.end(), 0.0,
        [](double sum, const ProcessEntry& entry) { return sum + entry.powerWattsEstimate; });

    std::vector<FlightProcessSample> topCPU;
    // Takes the first entries in the order the list already has; nothing is sorted here.
    for (const ProcessEntry& entry : topCPUProcesses_) {
        if (topCPU.size() == FlightFrame::maxTopEntries) {
            break;
        }
        topCPU.emplace_back(entry.pid, entry.name, useNormalizedCPUScale_ ? entry.cpuPercentNormalized : entry.cpuPercentRaw);
    }
    std::vector<FlightProcessSample> topMemory;
    for (const ProcessEntry& entry : topMemoryProcesses_) {
        if (topMemory.size() == FlightFrame::maxTopEntries) {
            break;
        }
        topMemory.emplace_back(entry.pid, entry.name, double(entry.memoryBytes) / mebibyte);
    }
    auto diskRate = [](const ProcessEntry& entry) {
        return double(entry.diskReadBytesPerSec) + double(entry.diskWriteBytesPerSec);
    };
    // Pointers avoid copying entries while sorting. They stay valid because processes_ is not
    // changed within this method.
    std::vector<const ProcessEntry*> diskUsers;
    for (const ProcessEntry& entry : processes_) {
        if (diskRate(entry) != 0) {
            diskUsers.push_back(&entry);
        }
    }
    // Highest combined rate first; equal rates keep their order from the process list.
    std::stable_sort(diskUsers.begin(), diskUsers.end(),
        [&](const ProcessEntry* a, const ProcessEntry* b) { return diskRate(*a) > diskRate(*b); });
    std::vector<FlightProcessSample> topDisk;
    for (const ProcessEntry* entry : diskUsers) {
        if (topDisk.size() == FlightFrame::maxTopEntries) {
            break;
        }
        // Reading 3 MiB/s and writing 1 MiB/s is recorded as 4.
        topDisk.emplace_back(entry->pid, entry->name, diskRate(*entry) / mebibyte);
    }

    const FlightFrame frame(timestampMs, hostId, float(cpu.totalPercent), float(tierMean(CoreTier::superCore)),
        float(tierMean(CoreTier::performance)), float(tierMean(CoreTier::efficiency)),
        float(double(memory.usedBytes) / mebibyte), pressurePercent(memory.pressure),
        float(double(memory.swapUsedBytes) / mebibyte), float(gpu ? gpu->deviceUtilizationPercent : 0),
        float(disk.readBytesPerSec / mebibyte), float(disk.writeBytesPerSec / mebibyte),
        float(net.rxBytesPerSec / mebibyte), float(net.txBytesPerSec / mebibyte), float(maxTemp),
        float(packageWatts), std::move(topCPU), std::move(topMemory), std::move(topDisk));
    flightRecorder_->record(frame);
    ++flightRecorderRevision_;
    emit flightRecorderRevisionChanged();
}

}
