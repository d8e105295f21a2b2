/*
 * Converts one telemetry tick into a JSON object with a key for each part of the bundle.
 * sampleJson is the entry point: it passes each part to its converter through small helpers that
 * handle absent values and lists. A part missing from the tick becomes null, so the set of
 * top-level keys is the same for every tick. The converters hold no state and copy values without
 * rounding or changing units.
 */
#include "SampleReport.hpp"

#include <chrono>

namespace orvantis::probe {

namespace {

using nlohmann::json;

// Gives fractional seconds since the epoch as a number, so an instant 1500 ms after it becomes
// 1.5. Every time in the sample goes through here, which keeps them comparable with each other.
double seconds(Instant instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

// Calls the converter only when there is a value, so converters never have to deal with an absent
// one. They return json, which gives both sides of the conditional the same type.
template <typename T, typename F>
json optionalJson(const std::optional<T>& value, F convert)
{
    return value ? convert(*value) : json(nullptr);
}

// The form for plain values that the JSON library can convert itself; the number of arguments
// selects between the two overloads. The test is for presence, so a stored 0 prints as 0 and not
// as null.
template <typename T>
json optionalJson(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

// Keeps the order of the vector, and gives [] for an empty one because the result starts as an
// array.
template <typename T, typename F>
json arrayJson(const std::vector<T>& values, F convert)
{
    json array = json::array();
    for (const auto& value : values) {
        array.push_back(convert(value));
    }
    return array;
}

// The load averages sit beside the percentages as plain numbers, and each core becomes an object
// in the nested list.
json cpuJson(const CPUSnapshot& cpu)
{
    return { { "timestamp", seconds(cpu.timestamp) }, { "totalPercent", cpu.totalPercent },
        { "userPercent", cpu.userPercent }, { "systemPercent", cpu.systemPercent }, { "idlePercent", cpu.idlePercent },
        { "cores", arrayJson(cpu.cores, [](const CoreCPUSample& core) {
             // The lambda has to name json here, since a return type cannot be deduced from a bare
             // braced list. The same holds for the other nested lists in these converters.
             return json { { "id", core.id }, { "userPercent", core.userPercent },
                 { "systemPercent", core.systemPercent }, { "idlePercent", core.idlePercent } };
         }) },
        { "loadAverageOne", cpu.loadAverageOne }, { "loadAverageFive", cpu.loadAverageFive },
        { "loadAverageFifteen", cpu.loadAverageFifteen } };
}

// The byte counts are passed on as the snapshot holds them. Nothing is derived here, so a sum that
// does not add up comes from the snapshot itself.
json memoryJson(const MemorySnapshot& memory)
{
    return { { "timestamp", seconds(memory.timestamp) }, { "totalBytes", memory.totalBytes },
        { "usedBytes", memory.usedBytes }, { "availableBytes", memory.availableBytes },
        { "appMemoryBytes", memory.appMemoryBytes }, { "wiredBytes", memory.wiredBytes },
        { "compressedBytes", memory.compressedBytes }, { "cachedFilesBytes", memory.cachedFilesBytes },
        { "freeBytes", memory.freeBytes }, { "activeBytes", memory.activeBytes },
        { "inactiveBytes", memory.inactiveBytes }, { "swapUsedBytes", memory.swapUsedBytes },
        { "swapTotalBytes", memory.swapTotalBytes }, { "pageinsDelta", memory.pageinsDelta },
        { "pageoutsDelta", memory.pageoutsDelta }, { "pressure", rawValue(memory.pressure) } };
}

// The core count is the one optional field, so it alone can be null inside a GPU object; the
// utilization and memory fields always carry a number.
json gpuJson(const GPUSnapshot& gpu)
{
    return { { "timestamp", seconds(gpu.timestamp) }, { "modelName", gpu.modelName },
        { "coreCount", optionalJson(gpu.coreCount) }, { "deviceUtilizationPercent", gpu.deviceUtilizationPercent },
        { "rendererUtilizationPercent", gpu.rendererUtilizationPercent },
        { "tilerUtilizationPercent", gpu.tilerUtilizationPercent }, { "inUseMemoryBytes", gpu.inUseMemoryBytes },
        { "allocatedMemoryBytes", gpu.allocatedMemoryBytes },
        { "recommendedMaxMemoryBytes", gpu.recommendedMaxMemoryBytes } };
}

// Current rates and session totals are both included, so one sample is enough to read a speed
// without comparing two totals.
json diskJson(const DiskIOSnapshot& disk)
{
    return { { "timestamp", seconds(disk.timestamp) }, { "readBytesPerSec", disk.readBytesPerSec },
        { "writeBytesPerSec", disk.writeBytesPerSec }, { "readIOPS", disk.readIOPS }, { "writeIOPS", disk.writeIOPS },
        { "sessionReadBytes", disk.sessionReadBytes }, { "sessionWriteBytes", disk.sessionWriteBytes } };
}

// Volumes carry no timestamp of their own; a reader has to take the time from another part of the
// same tick.
json volumeJson(const VolumeInfo& volume)
{
    return { { "id", volume.id }, { "name", volume.name }, { "mountPath", volume.mountPath },
        { "totalBytes", volume.totalBytes }, { "availableBytes", volume.availableBytes },
        { "purgeableCapacityBytes", volume.purgeableCapacityBytes }, { "isInternal", volume.isInternal } };
}

// These fields are all required, so a drive without this data is expressed by a null for the whole
// object and not by nulls inside it.
json smartJson(const NVMeSMARTInfo& smart)
{
    return { { "productName", smart.productName }, { "firmwareRevision", smart.firmwareRevision },
        { "temperatureCelsius", smart.temperatureCelsius }, { "criticalWarning", smart.criticalWarning },
        { "availableSparePercent", smart.availableSparePercent },
        { "availableSpareThresholdPercent", smart.availableSpareThresholdPercent },
        { "percentageUsed", smart.percentageUsed }, { "totalReadBytes", smart.totalReadBytes },
        { "totalWrittenBytes", smart.totalWrittenBytes }, { "powerCycles", smart.powerCycles },
        { "powerOnHours", smart.powerOnHours }, { "unsafeShutdowns", smart.unsafeShutdowns },
        { "mediaErrors", smart.mediaErrors } };
}

// The totals for the whole machine and the list of interfaces come from the same snapshot and
// share its one timestamp. The interface rows carry none.
json networkJson(const NetworkSnapshot& network)
{
    return { { "timestamp", seconds(network.timestamp) }, { "rxBytesPerSec", network.rxBytesPerSec },
        { "txBytesPerSec", network.txBytesPerSec }, { "sessionRxBytes", network.sessionRxBytes },
        { "sessionTxBytes", network.sessionTxBytes },
        { "interfaces", arrayJson(network.interfaces, [](const NetworkInterfaceSnapshot& interface) {
             // The addresses are handed to the JSON library directly, so changing their type needs
             // one that it can convert.
             return json { { "id", interface.id }, { "displayName", interface.displayName },
                 { "addresses", interface.addresses }, { "isUp", interface.isUp },
                 { "rxBytesPerSec", interface.rxBytesPerSec }, { "txBytesPerSec", interface.txBytesPerSec },
                 { "totalRxBytes", interface.totalRxBytes }, { "totalTxBytes", interface.totalTxBytes } };
         }) } };
}

// Port and process number are written as separate fields next to the entry's own id, so readers
// need not take the id apart.
json portJson(const ListeningPortEntry& port)
{
    return { { "id", port.id }, { "pid", port.pid }, { "port", port.port }, { "isTCP", port.isTCP },
        { "isIPv6", port.isIPv6 }, { "bindAddress", port.bindAddress }, { "processName", port.processName },
        { "executablePath", port.executablePath }, { "isGUIApp", port.isGUIApp } };
}

// Each average or maximum can be missing on its own and then prints null, so a reader does not
// mistake an absent sensor for 0 °C. The sensor and fan lists are not optional and print [] when
// empty.
json thermalJson(const ThermalSnapshot& thermal)
{
    // The state is written as the enum's number, while sensor categories below go through
    // rawValue. Reordering the enumerators would therefore change the output.
    return { { "timestamp", seconds(thermal.timestamp) }, { "thermalState", static_cast<int>(thermal.thermalState) },
        { "cpuAverageCelsius", optionalJson(thermal.cpuAverageCelsius) },
        { "cpuMaxCelsius", optionalJson(thermal.cpuMaxCelsius) },
        { "gpuAverageCelsius", optionalJson(thermal.gpuAverageCelsius) },
        { "ssdCelsius", optionalJson(thermal.ssdCelsius) }, { "batteryCelsius", optionalJson(thermal.batteryCelsius) },
        { "sensors", arrayJson(thermal.sensors, [](const TemperatureSensorReading& sensor) {
             return json { { "id", sensor.id }, { "label", sensor.label }, { "category", rawValue(sensor.category) },
                 { "celsius", sensor.celsius } };
         }) },
        { "fans", arrayJson(thermal.fans, [](const FanReading& fan) {
             return json { { "id", fan.id }, { "currentRPM", fan.currentRPM }, { "minRPM", fan.minRPM },
                 { "maxRPM", fan.maxRPM } };
         }) } };
}

// Raw and normalized CPU percentages are both written, so a reader must pick one and not add them.
// The bundle identifier and the start time are the fields that can be null.
json processJson(const ProcessEntry& process)
{
    return { { "pid", process.pid }, { "ppid", process.ppid }, { "uid", process.uid }, { "name", process.name },
        { "executablePath", process.executablePath }, { "bundleIdentifier", optionalJson(process.bundleIdentifier) },
        { "isGUIApp", process.isGUIApp }, { "userName", process.userName }, { "status", rawValue(process.status) },
        { "cpuPercentRaw", process.cpuPercentRaw }, { "cpuPercentNormalized", process.cpuPercentNormalized },
        { "memoryBytes", process.memoryBytes }, { "virtualMemoryBytes", process.virtualMemoryBytes },
        { "threadCount", process.threadCount }, { "diskReadBytes", process.diskReadBytes },
        { "diskWriteBytes", process.diskWriteBytes }, { "diskReadBytesPerSec", process.diskReadBytesPerSec },
        { "diskWriteBytesPerSec", process.diskWriteBytesPerSec }, { "powerWattsEstimate", process.powerWattsEstimate },
        { "cpuUserSeconds", process.cpuUserSeconds }, { "cpuSystemSeconds", process.cpuSystemSeconds },
        { "startTime", optionalJson(process.startTime, [](Instant start) { return json(seconds(start)); }) } };
}

}

// The converters are passed by name, so a new part of the bundle needs a converter declared above
// this function and a key in the object below.
json sampleJson(const TelemetryTickBundle& bundle)
{
    // Handles optional lists, which optionalJson alone would pass to the converter as a whole. It
    // keeps two cases apart: null when the tick has no such list, and [] when the list is there
    // but has no entries. The generic parameters let volumes, ports and processes share it.
    const auto list = [](const auto& values, auto convert) {
        return values ? arrayJson(*values, convert) : json(nullptr);
    };
    return { { "cpu", optionalJson(bundle.cpu, cpuJson) }, { "memory", optionalJson(bundle.memory, memoryJson) },
        { "gpu", optionalJson(bundle.gpu, gpuJson) }, { "disk", optionalJson(bundle.disk, diskJson) },
        { "volumes", list(bundle.volumes, volumeJson) }, { "smart", optionalJson(bundle.smart, smartJson) },
        { "network", optionalJson(bundle.network, networkJson) }, { "ports", list(bundle.ports, portJson) },
        { "thermal", optionalJson(bundle.thermal, thermalJson) }, { "processes", list(bundle.processes, processJson) },
        { "totalThreads", optionalJson(bundle.totalThreads) }, { "guiAppCount", optionalJson(bundle.guiAppCount) },
        { "latencyMs", optionalJson(bundle.latencyMs) } };
}

}
