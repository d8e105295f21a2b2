/*
 * Holds the value types that carry samples of CPU, memory, GPU, disk, network, listening port,
 * temperature and fan readings. They are plain data with public fields and member-wise equality,
 * and a few methods derive a percentage or label from the current fields at each call. Totals and
 * their parts sit side by side with nothing here tying them together, so whoever fills a snapshot
 * must keep them consistent. Memory pressure levels and sensor categories also convert to words
 * and back through free functions, where the way back may give no value.
 */
#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/Instant.hpp"
#include "core/Models/RawValue.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvantis {

// Limits a percentage to 0..100; a value that is not a number becomes 0.
double clampPercent(double value);

struct CoreCPUSample {
    int id = 0;
    double userPercent = 0;
    double systemPercent = 0;
    // A core without readings counts as fully idle, so the three default shares add up to 100.
    double idlePercent = 100;

    // The sum is limited, so shares of 70 and 31 give 100 rather than 101.
    double totalPercent() const { return clampPercent(userPercent + systemPercent); }
    bool operator==(const CoreCPUSample&) const = default;
};

// Here totalPercent is a stored field, not a sum as in CoreCPUSample, and idlePercent starts at 0
// rather than 100.
struct CPUSnapshot {
    Instant timestamp;
    double totalPercent = 0;
    double userPercent = 0;
    double systemPercent = 0;
    double idlePercent = 0;
    std::vector<CoreCPUSample> cores;
    double loadAverageOne = 0;
    double loadAverageFive = 0;
    double loadAverageFifteen = 0;

    // The timestamp takes part in the comparison; to learn whether only the readings match,
    // compare the fields themselves.
    bool operator==(const CPUSnapshot&) const = default;
};

// A new level needs a case in each switch over this enum and an entry in the list that
// fromRawValue searches.
enum class MemoryPressureLevel { normal, warning, critical };

std::string_view rawValue(MemoryPressureLevel level);
std::string_view localizedTitle(MemoryPressureLevel level, ResolvedLanguage language);
std::string_view explanation(MemoryPressureLevel level, ResolvedLanguage language);
// Without a language the explanation is Polish.
std::string_view explanation(MemoryPressureLevel level);
// The specialization has to be declared before the first use that would instantiate the template,
// so it stands in the header.
template <>
std::optional<MemoryPressureLevel> fromRawValue<MemoryPressureLevel>(std::string_view word);

struct MemorySnapshot {
    Instant timestamp;
    std::uint64_t totalBytes = 0;
    std::uint64_t usedBytes = 0;
    std::uint64_t availableBytes = 0;
    std::uint64_t appMemoryBytes = 0;
    std::uint64_t wiredBytes = 0;
    std::uint64_t compressedBytes = 0;
    std::uint64_t cachedFilesBytes = 0;
    std::uint64_t freeBytes = 0;
    std::uint64_t activeBytes = 0;
    std::uint64_t inactiveBytes = 0;
    std::uint64_t swapUsedBytes = 0;
    std::uint64_t swapTotalBytes = 0;
    std::uint64_t pageinsDelta = 0;
    std::uint64_t pageoutsDelta = 0;
    MemoryPressureLevel pressure = MemoryPressureLevel::normal;

    // Reads only usedBytes and totalBytes; the other byte counts do not affect it, and a zero
    // total gives 0.
    double usedPercent() const;
    bool operator==(const MemorySnapshot&) const = default;
};

struct GPUSnapshot {
    Instant timestamp;
    std::string modelName;
    // Empty means that no count was given, which stays distinct from a count of 0.
    std::optional<int> coreCount;
    double deviceUtilizationPercent = 0;
    double rendererUtilizationPercent = 0;
    double tilerUtilizationPercent = 0;
    std::uint64_t inUseMemoryBytes = 0;
    std::uint64_t allocatedMemoryBytes = 0;
    std::uint64_t recommendedMaxMemoryBytes = 0;

    bool operator==(const GPUSnapshot&) const = default;
};

struct DiskIOSnapshot {
    Instant timestamp;
    double readBytesPerSec = 0;
    double writeBytesPerSec = 0;
    double readIOPS = 0;
    double writeIOPS = 0;
    std::uint64_t sessionReadBytes = 0;
    std::uint64_t sessionWriteBytes = 0;

    bool operator==(const DiskIOSnapshot&) const = default;
};

struct VolumeInfo {
    std::string id;
    std::string name;
    std::string mountPath;
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    // Not considered by usedBytes, which comes from totalBytes and availableBytes alone.
    std::uint64_t purgeableCapacityBytes = 0;
    bool isInternal = false;

    std::uint64_t usedBytes() const;
    double usedPercent() const;
    bool operator==(const VolumeInfo&) const = default;
};

struct NVMeSMARTInfo {
    std::string productName;
    std::string firmwareRevision;
    double temperatureCelsius = 0;
    std::uint8_t criticalWarning = 0;
    int availableSparePercent = 0;
    int availableSpareThresholdPercent = 0;
    // May go past 100; healthRemainingPercent then stays at 0.
    int percentageUsed = 0;
    std::uint64_t totalReadBytes = 0;
    std::uint64_t totalWrittenBytes = 0;
    std::uint64_t powerCycles = 0;
    std::uint64_t powerOnHours = 0;
    std::uint64_t unsafeShutdowns = 0;
    std::uint64_t mediaErrors = 0;

    // Depends on percentageUsed alone: a critical warning, low spare or media errors do not lower
    // it.
    int healthRemainingPercent() const;
    bool operator==(const NVMeSMARTInfo&) const = default;
};

struct NetworkInterfaceSnapshot {
    std::string id;
    std::string displayName;
    std::vector<std::string> addresses;
    bool isUp = false;
    double rxBytesPerSec = 0;
    double txBytesPerSec = 0;
    std::uint64_t totalRxBytes = 0;
    std::uint64_t totalTxBytes = 0;

    // The order of addresses counts: the same addresses listed differently make two snapshots
    // unequal.
    bool operator==(const NetworkInterfaceSnapshot&) const = default;
};

struct NetworkSnapshot {
    Instant timestamp;
    // Stored apart from the rates of the single interfaces; nothing here adds those up.
    double rxBytesPerSec = 0;
    double txBytesPerSec = 0;
    std::uint64_t sessionRxBytes = 0;
    std::uint64_t sessionTxBytes = 0;
    std::vector<NetworkInterfaceSnapshot> interfaces;

    bool operator==(const NetworkSnapshot&) const = default;
};

// One listening socket; its id is made from the pid, protocol, bind address and port.
struct ListeningPortEntry {
    // Leaves id empty, and filling the fields afterwards does not build one.
    ListeningPortEntry() = default;
    ListeningPortEntry(std::int32_t pid, std::uint16_t port, bool isTCP, bool isIPv6, std::string bindAddress,
        std::string processName, std::string executablePath, bool isGUIApp);

    // Must stay declared before bindAddress. Members are initialized in declaration order, and id
    // is formatted from the argument that bindAddress then takes over. Changing a field later does
    // not update it.
    std::string id;
    std::int32_t pid = 0;
    std::uint16_t port = 0;
    bool isTCP = true;
    bool isIPv6 = false;
    std::string bindAddress;
    std::string processName;
    std::string executablePath;
    bool isGUIApp = false;

    // Upper case, unlike the "tcp" or "udp" inside id, so the label cannot be used to search for
    // an id.
    std::string_view protocolLabel() const { return isTCP ? "TCP" : "UDP"; }
    bool operator==(const ListeningPortEntry&) const = default;
};

// The operating system's thermal state, 0 to 3.
enum class ThermalState { nominal = 0, fair = 1, serious = 2, critical = 3 };

enum class SensorCategory { cpu, gpu, soc, ssd, battery, enclosure };

// A new category must be added here and the size raised with it, or fromRawValue will not be
// offered it. Raising the size alone would fill the extra place with cpu, the enumerator with
// value 0.
inline constexpr std::array<SensorCategory, 6> allSensorCategories { SensorCategory::cpu, SensorCategory::gpu,
    SensorCategory::soc, SensorCategory::ssd, SensorCategory::battery, SensorCategory::enclosure };
std::string_view rawValue(SensorCategory category);
std::string_view localizedTitle(SensorCategory category, ResolvedLanguage language);
template <>
std::optional<SensorCategory> fromRawValue<SensorCategory>(std::string_view word);

struct TemperatureSensorReading {
    std::string id;
    std::string label;
    SensorCategory category = SensorCategory::cpu;
    double celsius = 0;

    bool operator==(const TemperatureSensorReading&) const = default;
};

struct FanReading {
    int id = 0;
    double currentRPM = 0;
    double minRPM = 0;
    double maxRPM = 0;

    double speedPercent() const;
    bool operator==(const FanReading&) const = default;
};

struct ThermalSnapshot {
    Instant timestamp;
    ThermalState thermalState = ThermalState::nominal;
    // An empty optional keeps a missing reading apart from a real 0 degrees, and the two compare
    // as unequal.
    std::optional<double> cpuAverageCelsius;
    std::optional<double> cpuMaxCelsius;
    std::optional<double> gpuAverageCelsius;
    std::optional<double> ssdCelsius;
    std::optional<double> batteryCelsius;
    std::vector<TemperatureSensorReading> sensors;
    std::vector<FanReading> fans;

    bool operator==(const ThermalSnapshot&) const = default;
};

// One chart sample kept by the store.
struct TelemetryHistoryPoint {
    int id = 0;
    Instant timestamp;
    double cpuTotal = 0;
    double cpuUser = 0;
    double cpuSystem = 0;
    double memoryUsedPercent = 0;
    double memoryUsedGB = 0;
    double memoryAppGB = 0;
    double memoryWiredGB = 0;
    double memoryCompressedGB = 0;
    double memoryCachedGB = 0;
    double gpuUtilization = 0;
    double diskReadMBps = 0;
    double diskWriteMBps = 0;
    double netRxMBps = 0;
    double netTxMBps = 0;

    // Doubles are compared exactly, so a NaN in one field makes a point unequal even to itself.
    bool operator==(const TelemetryHistoryPoint&) const = default;
};

}
