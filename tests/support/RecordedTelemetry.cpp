/*
 * Turns recorded JSON or a recorded agent session into Recording values and replays them in place
 * of live telemetry. The converters in the unnamed namespace mirror the JSON layout: sampleOf
 * calls one per part, and loadRecording joins the samples to the hardware and profile.
 * withHostileNames and withProcessCount take a Recording by value and return a changed one, so
 * they can be chained before it reaches a backend. RecordedBackendFactory hands out
 * RecordedTelemetryBackend objects, keeps a shared pointer to each for later inspection, and
 * guards its remote table and that list with one mutex.
 */
#include "tests/support/RecordedTelemetry.hpp"

#include "core/Remote/SSHStreamParser.hpp"
#include "tests/core/Remote/AgentLines.hpp"
#include "tests/support/TestSupport.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace orvantis::test {

namespace {

using nlohmann::json;

// Takes seconds as a JSON number, fractions included, and cuts them to the tick of Instant;
// duration_cast truncates toward zero, so anything finer than a tick is lost.
Instant instantOf(const json& seconds)
{
    return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(seconds.get<double>())));
}

// Only an explicit null becomes an empty optional. A value of the wrong type makes get throw, and
// a missing key has already thrown in the caller's at(), so a malformed recording fails to load
// instead of reading as absent data.
template <typename T>
std::optional<T> optionalOf(const json& value)
{
    return value.is_null() ? std::nullopt : std::optional<T>(value.get<T>());
}

// A string that names no enumerator gives the fallback, so a recording with an unknown value still
// loads. A value that is not a string, null included, throws.
template <typename Enum>
Enum enumOf(const json& value, Enum fallback)
{
    return fromRawValue<Enum>(value.get<std::string>()).value_or(fallback);
}

// Keeps null and an empty array apart: null gives an empty optional, meaning the list was not
// sampled, while [] gives a present list with no entries. The element type T must be named by the
// caller, as it cannot be deduced from convert.
template <typename T, typename F>
std::optional<std::vector<T>> listOf(const json& value, F convert)
{
    if (value.is_null())
        return std::nullopt;
    std::vector<T> list;
    list.reserve(value.size());
    for (const json& item : value)
        list.push_back(convert(item));
    return list;
}

// Values are passed by position, and several neighbours share a type, so a swapped pair such as
// the logical and physical core counts would still compile. Keep the order in step with the
// constructor and with the two braced entry types.
HardwareInfo hardwareOf(const json& h)
{
    std::vector<PerfLevelInfo> levels;
    for (const json& level : h.at("perfLevels"))
        levels.push_back({level.at("id").get<std::int64_t>(), level.at("name").get<std::string>(),
            level.at("logicalCount").get<std::int64_t>(), level.at("l2CacheBytes").get<std::uint64_t>()});
    std::vector<CoreTopologyEntry> topologies;
    // An unknown tier is read as standard, but tierName keeps the recorded text, so the two can
    // differ.
    for (const json& entry : h.at("coreTopologies"))
        topologies.push_back({entry.at("id").get<std::int64_t>(), enumOf(entry.at("tier"), CoreTier::standard),
            entry.at("tierName").get<std::string>(), optionalOf<std::int64_t>(entry.at("clusterID")),
            optionalOf<std::int64_t>(entry.at("perfLevelIndex"))});
    return HardwareInfo(h.at("cpuBrand").get<std::string>(), h.at("logicalCores").get<std::int64_t>(),
        h.at("physicalCores").get<std::int64_t>(), h.at("totalMemoryBytes").get<std::uint64_t>(), std::move(levels),
        std::move(topologies), h.at("l1InstructionCacheBytes").get<std::uint64_t>(),
        h.at("l1DataCacheBytes").get<std::uint64_t>(), h.at("l2CacheBytes").get<std::uint64_t>(),
        h.at("architecture").get<std::string>(), instantOf(h.at("bootTimeSeconds")));
}

// The gpu, storage and battery keys must be present even on a machine without them; null marks the
// part as absent and leaves its optional empty. Inside a present part, at() still requires each
// field that is read.
SystemProfile profileOf(const json& p)
{
    std::optional<GPUInfo> gpu;
    if (const json& g = p.at("gpu"); !g.is_null())
        gpu = GPUInfo(g.at("name").get<std::string>(), optionalOf<std::int64_t>(g.at("coreCount")),
            g.at("hasUnifiedMemory").get<bool>(), g.at("recommendedMaxWorkingSetBytes").get<std::uint64_t>(),
            g.at("supportsRayTracing").get<bool>());
    std::optional<StorageVolumeInfo> storage;
    if (const json& s = p.at("storage"); !s.is_null())
        storage = StorageVolumeInfo(s.at("name").get<std::string>(), s.at("totalBytes").get<std::uint64_t>(),
            s.at("availableBytes").get<std::uint64_t>(), s.at("usedBytes").get<std::uint64_t>());
    std::optional<BatteryInfo> battery;
    if (const json& b = p.at("battery"); !b.is_null())
        battery = BatteryInfo(b.at("percent").get<std::int64_t>(), b.at("isCharging").get<bool>(),
            b.at("isPluggedIn").get<bool>(), optionalOf<std::int64_t>(b.at("cycleCount")),
            optionalOf<std::int64_t>(b.at("healthPercent")), optionalOf<std::int64_t>(b.at("timeRemainingMinutes")));
    return SystemProfile(p.at("computerName").get<std::string>(), p.at("modelIdentifier").get<std::string>(),
        optionalOf<std::string>(p.at("productName")), optionalOf<std::string>(p.at("targetType")),
        p.at("osVersion").get<std::string>(), p.at("osBuild").get<std::string>(),
        p.at("kernelVersion").get<std::string>(), p.at("pageSizeBytes").get<std::uint64_t>(), std::move(gpu),
        std::move(storage), std::move(battery));
}

// The scalar members rely on the JSON library's implicit conversion to the member's type, so
// changing a member's type changes how the recorded number is read. The percentages are taken as
// recorded, with no check that they add up.
CPUSnapshot cpuOf(const json& c)
{
    CPUSnapshot cpu;
    cpu.timestamp = instantOf(c.at("timestamp"));
    cpu.totalPercent = c.at("totalPercent");
    cpu.userPercent = c.at("userPercent");
    cpu.systemPercent = c.at("systemPercent");
    cpu.idlePercent = c.at("idlePercent");
    for (const json& core : c.at("cores"))
        cpu.cores.push_back({core.at("id").get<int>(), core.at("userPercent").get<double>(),
            core.at("systemPercent").get<double>(), core.at("idlePercent").get<double>()});
    cpu.loadAverageOne = c.at("loadAverageOne");
    cpu.loadAverageFive = c.at("loadAverageFive");
    cpu.loadAverageFifteen = c.at("loadAverageFifteen");
    return cpu;
}

// The byte counts are copied one by one and not derived from each other, so a recording may hold a
// used and available pair that does not sum to the total. An unknown pressure string reads as
// normal.
MemorySnapshot memoryOf(const json& m)
{
    MemorySnapshot memory;
    memory.timestamp = instantOf(m.at("timestamp"));
    memory.totalBytes = m.at("totalBytes");
    memory.usedBytes = m.at("usedBytes");
    memory.availableBytes = m.at("availableBytes");
    memory.appMemoryBytes = m.at("appMemoryBytes");
    memory.wiredBytes = m.at("wiredBytes");
    memory.compressedBytes = m.at("compressedBytes");
    memory.cachedFilesBytes = m.at("cachedFilesBytes");
    memory.freeBytes = m.at("freeBytes");
    memory.activeBytes = m.at("activeBytes");
    memory.inactiveBytes = m.at("inactiveBytes");
    memory.swapUsedBytes = m.at("swapUsedBytes");
    memory.swapTotalBytes = m.at("swapTotalBytes");
    memory.pageinsDelta = m.at("pageinsDelta");
    memory.pageoutsDelta = m.at("pageoutsDelta");
    memory.pressure = enumOf(m.at("pressure"), MemoryPressureLevel::normal);
    return memory;
}

// Of these fields only the core count may be null; a null in one of the others throws and rejects
// the whole recording.
GPUSnapshot gpuOf(const json& g)
{
    GPUSnapshot gpu;
    gpu.timestamp = instantOf(g.at("timestamp"));
    gpu.modelName = g.at("modelName");
    gpu.coreCount = optionalOf<int>(g.at("coreCount"));
    gpu.deviceUtilizationPercent = g.at("deviceUtilizationPercent");
    gpu.rendererUtilizationPercent = g.at("rendererUtilizationPercent");
    gpu.tilerUtilizationPercent = g.at("tilerUtilizationPercent");
    gpu.inUseMemoryBytes = g.at("inUseMemoryBytes");
    gpu.allocatedMemoryBytes = g.at("allocatedMemoryBytes");
    gpu.recommendedMaxMemoryBytes = g.at("recommendedMaxMemoryBytes");
    return gpu;
}

DiskIOSnapshot diskOf(const json& d)
{
    DiskIOSnapshot disk;
    disk.timestamp = instantOf(d.at("timestamp"));
    disk.readBytesPerSec = d.at("readBytesPerSec");
    disk.writeBytesPerSec = d.at("writeBytesPerSec");
    disk.readIOPS = d.at("readIOPS");
    disk.writeIOPS = d.at("writeIOPS");
    disk.sessionReadBytes = d.at("sessionReadBytes");
    disk.sessionWriteBytes = d.at("sessionWriteBytes");
    return disk;
}

VolumeInfo volumeOf(const json& v)
{
    VolumeInfo volume;
    volume.id = v.at("id");
    volume.name = v.at("name");
    volume.mountPath = v.at("mountPath");
    volume.totalBytes = v.at("totalBytes");
    volume.availableBytes = v.at("availableBytes");
    volume.purgeableCapacityBytes = v.at("purgeableCapacityBytes");
    volume.isInternal = v.at("isInternal");
    return volume;
}

NVMeSMARTInfo smartOf(const json& s)
{
    NVMeSMARTInfo smart;
    smart.productName = s.at("productName");
    smart.firmwareRevision = s.at("firmwareRevision");
    smart.temperatureCelsius = s.at("temperatureCelsius");
    smart.criticalWarning = s.at("criticalWarning");
    smart.availableSparePercent = s.at("availableSparePercent");
    smart.availableSpareThresholdPercent = s.at("availableSpareThresholdPercent");
    smart.percentageUsed = s.at("percentageUsed");
    smart.totalReadBytes = s.at("totalReadBytes");
    smart.totalWrittenBytes = s.at("totalWrittenBytes");
    smart.powerCycles = s.at("powerCycles");
    smart.powerOnHours = s.at("powerOnHours");
    smart.unsafeShutdowns = s.at("unsafeShutdowns");
    smart.mediaErrors = s.at("mediaErrors");
    return smart;
}

// Rates and session totals come straight from the recording and are not summed from the
// interfaces, so editing an interface in a fixture does not change the totals above it.
NetworkSnapshot networkOf(const json& n)
{
    NetworkSnapshot network;
    network.timestamp = instantOf(n.at("timestamp"));
    network.rxBytesPerSec = n.at("rxBytesPerSec");
    network.txBytesPerSec = n.at("txBytesPerSec");
    network.sessionRxBytes = n.at("sessionRxBytes");
    network.sessionTxBytes = n.at("sessionTxBytes");
    for (const json& i : n.at("interfaces")) {
        NetworkInterfaceSnapshot interface;
        interface.id = i.at("id");
        interface.displayName = i.at("displayName");
        interface.addresses = i.at("addresses").get<std::vector<std::string>>();
        interface.isUp = i.at("isUp");
        interface.rxBytesPerSec = i.at("rxBytesPerSec");
        interface.txBytesPerSec = i.at("txBytesPerSec");
        interface.totalRxBytes = i.at("totalRxBytes");
        interface.totalTxBytes = i.at("totalTxBytes");
        network.interfaces.push_back(std::move(interface));
    }
    return network;
}

// The two adjacent flags and the three adjacent strings go by position, so their order must follow
// the constructor's.
ListeningPortEntry portOf(const json& p)
{
    return ListeningPortEntry(p.at("pid").get<std::int32_t>(), p.at("port").get<std::uint16_t>(),
        p.at("isTCP").get<bool>(), p.at("isIPv6").get<bool>(), p.at("bindAddress").get<std::string>(),
        p.at("processName").get<std::string>(), p.at("executablePath").get<std::string>(),
        p.at("isGUIApp").get<bool>());
}

ThermalSnapshot thermalOf(const json& t)
{
    ThermalSnapshot thermal;
    thermal.timestamp = instantOf(t.at("timestamp"));
    // Recorded as a number, unlike the other enums here, and cast directly: there is no fallback,
    // and renumbering ThermalState would change the meaning of existing recordings.
    thermal.thermalState = static_cast<ThermalState>(t.at("thermalState").get<int>());
    thermal.cpuAverageCelsius = optionalOf<double>(t.at("cpuAverageCelsius"));
    thermal.cpuMaxCelsius = optionalOf<double>(t.at("cpuMaxCelsius"));
    thermal.gpuAverageCelsius = optionalOf<double>(t.at("gpuAverageCelsius"));
    thermal.ssdCelsius = optionalOf<double>(t.at("ssdCelsius"));
    thermal.batteryCelsius = optionalOf<double>(t.at("batteryCelsius"));
    // A sensor with an unknown category is kept and counted as cpu, not dropped.
    for (const json& s : t.at("sensors"))
        thermal.sensors.push_back({s.at("id").get<std::string>(), s.at("label").get<std::string>(),
            enumOf(s.at("category"), SensorCategory::cpu), s.at("celsius").get<double>()});
    for (const json& f : t.at("fans"))
        thermal.fans.push_back({f.at("id").get<int>(), f.at("currentRPM").get<double>(),
            f.at("minRPM").get<double>(), f.at("maxRPM").get<double>()});
    return thermal;
}

// Fills one process row. A status string that is not recognised reads as sleeping, and the bundle
// identifier may be null.
ProcessEntry processOf(const json& p)
{
    ProcessEntry process;
    process.pid = p.at("pid");
    process.ppid = p.at("ppid");
    process.uid = p.at("uid");
    process.name = p.at("name");
    process.executablePath = p.at("executablePath");
    process.bundleIdentifier = optionalOf<std::string>(p.at("bundleIdentifier"));
    process.isGUIApp = p.at("isGUIApp");
    process.userName = p.at("userName");
    process.status = enumOf(p.at("status"), ProcessStatus::sleeping);
    process.cpuPercentRaw = p.at("cpuPercentRaw");
    process.cpuPercentNormalized = p.at("cpuPercentNormalized");
    process.memoryBytes = p.at("memoryBytes");
    process.virtualMemoryBytes = p.at("virtualMemoryBytes");
    process.threadCount = p.at("threadCount");
    process.diskReadBytes = p.at("diskReadBytes");
    process.diskWriteBytes = p.at("diskWriteBytes");
    process.diskReadBytesPerSec = p.at("diskReadBytesPerSec");
    process.diskWriteBytesPerSec = p.at("diskWriteBytesPerSec");
    process.powerWattsEstimate = p.at("powerWattsEstimate");
    process.cpuUserSeconds = p.at("cpuUserSeconds");
    process.cpuSystemSeconds = p.at("cpuSystemSeconds");
    // A null start time leaves the member at its default, because instantOf would throw on null.
    if (const json& start = p.at("startTime"); !start.is_null())
        process.startTime = instantOf(start);
    return process;
}

// Does for a nested object what optionalOf does for a plain value: null gives an empty optional,
// and anything else goes through convert, whose exceptions pass to the caller.
template <typename T, typename F>
std::optional<T> partOf(const json& value, F convert)
{
    return value.is_null() ? std::nullopt : std::optional<T>(convert(value));
}

// Each key must be present, with null standing for a part that this sample did not carry. That
// keeps the gaps of the original run, so consumers meet the same empty optionals on replay.
TelemetryTickBundle sampleOf(const json& s)
{
    TelemetryTickBundle bundle;
    bundle.cpu = partOf<CPUSnapshot>(s.at("cpu"), cpuOf);
    bundle.memory = partOf<MemorySnapshot>(s.at("memory"), memoryOf);
    bundle.gpu = partOf<GPUSnapshot>(s.at("gpu"), gpuOf);
    bundle.disk = partOf<DiskIOSnapshot>(s.at("disk"), diskOf);
    bundle.volumes = listOf<VolumeInfo>(s.at("volumes"), volumeOf);
    bundle.smart = partOf<NVMeSMARTInfo>(s.at("smart"), smartOf);
    bundle.network = partOf<NetworkSnapshot>(s.at("network"), networkOf);
    bundle.ports = listOf<ListeningPortEntry>(s.at("ports"), portOf);
    bundle.thermal = partOf<ThermalSnapshot>(s.at("thermal"), thermalOf);
    bundle.processes = listOf<ProcessEntry>(s.at("processes"), processOf);
    bundle.totalThreads = optionalOf<std::int64_t>(s.at("totalThreads"));
    bundle.guiAppCount = optionalOf<std::int64_t>(s.at("guiAppCount"));
    bundle.latencyMs = optionalOf<std::int64_t>(s.at("latencyMs"));
    return bundle;
}

// Wraps round the list, so any index is valid: with five names, hostile(7) gives entry 2.
std::string hostile(std::size_t which)
{
    return hostileNames()[which % hostileNames().size()];
}

}

Recording loadRecording(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Checked outside the try block, so an unreadable path gets its own message and is not
    // reported as a malformed recording.
    if (!in)
        throw std::runtime_error("no recording at " + file.string());
    try {
        const json root = json::parse(in);
        Recording recording{hardwareOf(root.at("hardware")), profileOf(root.at("profile")), {}};
        for (const json& sample : root.at("samples"))
            recording.samples.push_back(sampleOf(sample));
        if (recording.samples.empty())
            throw std::runtime_error("no samples");
        return recording;
    } catch (const std::exception& error) {
        // Parse errors, missing keys and wrong types all derive from std::exception, so they leave
        // here as one std::runtime_error that names the file.
        throw std::runtime_error("not a recording: " + file.string() + ": " + error.what());
    }
}

Recording recordedTelemetry(const std::string& name)
{
    return loadRecording(fixturePath("recorded-telemetry/" + name + ".json"));
}

// Builds a Recording without JSON: one parser reads the init block and then the ticks in recorded
// order, so whatever it keeps between blocks carries over. The check for an empty session comes
// first and holds up the same at-least-one-sample rule as loadRecording.
Recording recordingFromAgentSession(const std::filesystem::path& sessionFile)
{
    const RecordedSession session = loadSession(sessionFile);
    if (session.ticks.empty())
        throw std::runtime_error("no samples in " + sessionFile.string());
    SSHStreamParser parser;
    auto [hardware, profile] = parser.parseInitBlock(session.init);
    Recording recording{std::move(hardware), std::move(profile), {}};
    double seconds = 0;
    for (const auto& tick : session.ticks) {
        // Ticks get made-up times one second apart, counted from 1, so the third tick is stamped
        // with 3 whatever the real interval was.
        seconds += 1;
        recording.samples.push_back(parser.parseTickBlock(tick, 12, secondsIn(seconds)));
    }
    return recording;
}

// Built once on first use and kept for the life of the program, so the returned reference stays
// valid. The positions matter, because withHostileNames picks entries by number: 0 is markup, 1
// the line break, 2 the long run, 3 the direction overrides and 4 the ampersand.
const std::vector<std::string>& hostileNames()
{
    static const std::vector<std::string> names{
        "<b>x</b>",
        "two\nlines",
        std::string(10000, 'W'),
        "\u202Eevil\u202C name \u2066iso\u2069",
        "Disk & SMART",
    };
    return names;
}

// Replaces names only; counts, pids and measurements stay as recorded. The work is done on the
// by-value parameter, so the caller's recording is untouched unless it was moved in.
Recording withHostileNames(Recording recording)
{
    // The 10,000-character name goes last, so the markup, line break and overrides stand in front
    // of it and are still there if the text is cut at the end.
    recording.hardware.cpuBrand = hostile(0) + " " + hostile(1) + " " + hostile(3) + " " + hostile(2);
    // Starts at entry 3 and wraps: levels 0, 1 and 2 get entries 3, 4 and 0.
    for (std::size_t i = 0; i < recording.hardware.perfLevels.size(); ++i)
        recording.hardware.perfLevels[i].name = hostile(i + 3);
    recording.profile.computerName = hostile(3) + hostile(0) + hostile(1);
    if (recording.profile.gpu)
        recording.profile.gpu->name = hostile(1) + " " + hostile(3);
    // The GPU name appears in both the profile and the samples, so it has to be replaced in both
    // places.
    for (auto& sample : recording.samples) {
        if (sample.gpu)
            sample.gpu->modelName = hostile(0) + " " + hostile(1) + " " + hostile(3) + " " + hostile(4);
        // Process i gets entry i modulo five, so a list of at least five shows each name and the
        // sixth process repeats the first.
        if (sample.processes)
            for (std::size_t i = 0; i < sample.processes->size(); ++i)
                (*sample.processes)[i].name = hostile(i);
    }
    return recording;
}

// Sets the list length in each sample that has processes, growing it by cycling through the
// recorded rows or cutting it from the end. With 3 recorded and a count of 8, rows 3 to 7 copy
// rows 0, 1, 2, 0 and 1 and take pids 4,000,000 to 4,000,004. A count of 0 leaves an empty list
// and a thread total of 0.
Recording withProcessCount(Recording recording, std::size_t count)
{
    for (auto& sample : recording.samples) {
        // An empty list has nothing to copy, and the modulo below would divide by zero.
        if (!sample.processes || sample.processes->empty())
            continue;
        auto& processes = *sample.processes;
        // Fixed before the loop, so the modulo runs over the recorded rows and not over the copies
        // being added.
        const std::size_t recorded = processes.size();
        // Starts again for each sample, so samples with equally long recorded lists give the same
        // added row the same pid, and it looks like one process living on.
        std::int32_t nextPid = 4'000'000;
        processes.reserve(count);
        for (std::size_t i = recorded; i < count; ++i) {
            ProcessEntry copy = processes[i % recorded];
            copy.pid = nextPid++;
            processes.push_back(std::move(copy));
        }
        if (processes.size() > count)
            processes.resize(count);
        std::int64_t threads = 0;
        for (const auto& process : processes)
            threads += process.threadCount;
        // The total must follow the new list, or it would disagree with the sum of the rows.
        sample.totalThreads = threads;
    }
    return recording;
}

// The recording must hold at least one sample even when a connect error is given, since nextSample
// does not look at the error.
RecordedTelemetryBackend::RecordedTelemetryBackend(
    Recording recording, std::optional<std::string> connectError, bool permanentError)
    : recording_(std::move(recording))
    , connectError_(std::move(connectError))
    , permanentError_(permanentError)
{
}

// Returns copies of the recorded description and ignores the stop token. It does not rewind the
// sample counter, so a second connect carries on from where the replay had got to.
std::pair<HardwareInfo, SystemProfile> RecordedTelemetryBackend::connect(std::stop_token)
{
    if (connectError_)
        throw RecordedConnectError(*connectError_, permanentError_);
    return {recording_.hardware, recording_.profile};
}

TelemetryTickBundle RecordedTelemetryBackend::nextSample(
    bool includeProcesses, bool includePorts, bool includeSlowMetrics, std::stop_token)
{
    // The atomic increment gives each call its own index, even when calls overlap, and feeds
    // samplesTaken.
    const int index = taken_++;
    // Wraps with the modulo: with 3 samples, the fourth call has index 3 and gets sample 0 again,
    // with its recorded timestamps unchanged. The bundle is a copy, so the resets below leave the
    // recording whole for the next round.
    TelemetryTickBundle bundle = recording_.samples[static_cast<std::size_t>(index) % recording_.samples.size()];
    // The thread total and GUI app count go with the process list, so a tick without processes
    // carries no counts either.
    if (!includeProcesses) {
        bundle.processes.reset();
        bundle.totalThreads.reset();
        bundle.guiAppCount.reset();
    }
    if (!includePorts)
        bundle.ports.reset();
    if (!includeSlowMetrics) {
        bundle.volumes.reset();
        bundle.smart.reset();
    }
    return bundle;
}

// Fails through the returned value and throws nothing. The flags are ignored and the recording is
// not changed, so the pid goes on appearing in later samples.
ProcessActionResult RecordedTelemetryBackend::terminateProcess(std::int32_t pid, bool, bool)
{
    // A recording has no live processes to act on.
    return std::unexpected(ProcessActionError::processNotFound(pid));
}

ProcessActionResult RecordedTelemetryBackend::suspendProcess(std::int32_t pid, const std::string&)
{
    // A recording has no live processes to act on.
    return std::unexpected(ProcessActionError::processNotFound(pid));
}

ProcessActionResult RecordedTelemetryBackend::resumeProcess(std::int32_t pid)
{
    // A recording has no live processes to act on.
    return std::unexpected(ProcessActionError::processNotFound(pid));
}

ProcessActionResult RecordedTelemetryBackend::setProcessPriority(std::int32_t pid, ProcessPriorityTier, bool)
{
    // A recording has no live processes to act on.
    return std::unexpected(ProcessActionError::processNotFound(pid));
}

RecordedBackendFactory::RecordedBackendFactory(Recording local)
    : local_(std::move(local))
{
}

// Replaces an earlier entry for the same host. Backends already made hold their own copy of the
// recording, so only later makeRemote and testConnection calls see the change.
void RecordedBackendFactory::setRemote(const std::string& host, RecordedRemote remote)
{
    std::scoped_lock lock(mutex_);
    remotes_[host] = std::move(remote);
}

// Returns a copy, so the caller can use it after the lock is released while another thread calls
// setRemote.
RecordedRemote RecordedBackendFactory::remoteFor(const std::string& host) const
{
    std::scoped_lock lock(mutex_);
    if (const auto found = remotes_.find(host); found != remotes_.end())
        return found->second;
    RecordedRemote refused;
    refused.connectError = "ssh: connect to host " + host + " port 22: Connection refused";
    // Set explicitly because the default is true: a refused connection counts as temporary, not as
    // an authentication or configuration error.
    refused.permanentError = false;
    // The connection test must fail in the same way as a connect to this host.
    refused.testError = refused.connectError;
    return refused;
}

// The hardware argument is ignored, and the backend reports the recorded machine. local_ is not
// written after construction, so it is copied outside the lock; the mutex is needed for made_.
std::shared_ptr<TelemetryBackend> RecordedBackendFactory::makeLocal(const HardwareInfo&)
{
    auto backend = std::make_shared<RecordedTelemetryBackend>(local_);
    std::scoped_lock lock(mutex_);
    made_.push_back(backend);
    return backend;
}

std::shared_ptr<TelemetryBackend> RecordedBackendFactory::makeRemote(const RemoteHostConfig& host)
{
    // This takes and releases the mutex itself, so it must run before the lock below; std::mutex
    // is not recursive.
    const RecordedRemote remote = remoteFor(host.host);
    std::shared_ptr<RecordedTelemetryBackend> backend;
    // A connect error wins over a recording. An entry with neither also ends in the failing
    // branch, with the text "Connection refused" and the entry's own permanentError.
    if (remote.recording && !remote.connectError) {
        backend = std::make_shared<RecordedTelemetryBackend>(*remote.recording);
    } else {
        // A failing backend still needs a recording to be built, so local_ fills in when the entry
        // has none; connect throws before returning its description.
        backend = std::make_shared<RecordedTelemetryBackend>(remote.recording.value_or(local_),
            remote.connectError.value_or("Connection refused"), remote.permanentError);
    }
    std::scoped_lock lock(mutex_);
    made_.push_back(backend);
    return backend;
}

// Answers in a fixed order: testError first, then testSummary, and only without both a real
// connect through a fresh backend. That backend is also added to made(), so a test that counts
// backends will see it. The password is not used.
ConnectionTestResult RecordedBackendFactory::testConnection(
    const RemoteHostConfig& host, std::optional<std::string>, std::stop_token stop)
{
    const RecordedRemote remote = remoteFor(host.host);
    if (remote.testError)
        return std::unexpected(std::make_exception_ptr(RecordedConnectError(*remote.testError, remote.permanentError)));
    if (remote.testSummary)
        return ConnectionTestSummary { *remote.testSummary, remote.testMilliseconds };
    return testBackendConnection(*makeRemote(host), stop);
}

// Rethrows to recover the type, since an exception_ptr cannot be inspected directly; the pointer
// must not be null. Only a RecordedConnectError can be permanent, and any other exception gives
// false.
bool RecordedBackendFactory::isPermanentAuthOrConfigError(const std::exception_ptr& error) const
{
    try {
        std::rethrow_exception(error);
    } catch (const RecordedConnectError& recorded) {
        return recorded.permanent;
    } catch (...) {
        return false;
    }
}

// The list is copied under the lock, so it does not grow as more backends are made, but its
// pointers share the live objects: samplesTaken and disconnected show their current state.
std::vector<std::shared_ptr<RecordedTelemetryBackend>> RecordedBackendFactory::made() const
{
    std::scoped_lock lock(mutex_);
    return made_;
}

}
