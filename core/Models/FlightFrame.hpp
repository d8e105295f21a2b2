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

// The scrub window of the flight recorder.
enum class FlightTimeWindow { oneMinute, fifteenMinutes, oneHour, twentyFourHours };

inline constexpr std::array<FlightTimeWindow, 4> allFlightTimeWindows { FlightTimeWindow::oneMinute,
    FlightTimeWindow::fifteenMinutes, FlightTimeWindow::oneHour, FlightTimeWindow::twentyFourHours };
std::string_view rawValue(FlightTimeWindow window);
inline std::string_view id(FlightTimeWindow window) { return rawValue(window); }
double durationSeconds(FlightTimeWindow window);
std::int64_t durationMs(FlightTimeWindow window);
// The same short text in both languages.
std::string_view localizedTitle(FlightTimeWindow window, ResolvedLanguage language);
template <>
std::optional<FlightTimeWindow> fromRawValue<FlightTimeWindow>(std::string_view word);

// The figure a flight chart draws.
enum class FlightMetricKind { cpu, memory, disk };

inline constexpr std::array<FlightMetricKind, 3> allFlightMetricKinds { FlightMetricKind::cpu,
    FlightMetricKind::memory, FlightMetricKind::disk };
std::string_view rawValue(FlightMetricKind kind);
inline std::string_view id(FlightMetricKind kind) { return rawValue(kind); }
std::string_view localizedTitle(FlightMetricKind kind, ResolvedLanguage language);
template <>
std::optional<FlightMetricKind> fromRawValue<FlightMetricKind>(std::string_view word);

// One entry of a frame's top-process lists.
struct FlightProcessSample {
    FlightProcessSample() = default;
    // Keeps at most 32 UTF-8 bytes of the name, cut between characters.
    FlightProcessSample(std::int32_t pid, std::string_view name, double value);

    std::int32_t pid = 0;
    std::string name;
    // CPU percent, memory in MiB or disk rate in MiB/s, by list.
    double value = 0;

    std::int32_t id() const { return pid; }
    bool operator==(const FlightProcessSample&) const = default;

    // The longest prefix of whole user-perceived characters within maxBytes; the text itself when it fits.
    static std::string truncateUTF8(std::string_view text, int maxBytes);
};

// One recorded sample of one host. Memory in MiB, rates in MiB/s.
struct FlightFrame {
    static constexpr std::size_t maxTopEntries = 5;

    FlightFrame() = default;
    // Cuts each top list to its first five entries.
    FlightFrame(std::int64_t timestampMs, std::string hostId, float cpuTotal, float cpuSuper, float cpuPerf,
        float cpuEff, float memUsedMB, float memPressurePct, float swapUsedMB, float gpuUtilPct, float diskReadMBps,
        float diskWriteMBps, float netRxMBps, float netTxMBps, float maxTempC, float packageWatts,
        std::vector<FlightProcessSample> topCPU, std::vector<FlightProcessSample> topMemory,
        std::vector<FlightProcessSample> topDisk);

    std::int64_t timestampMs = 0;
    std::string hostId;
    float cpuTotal = 0;
    float cpuSuper = 0;
    float cpuPerf = 0;
    float cpuEff = 0;
    float memUsedMB = 0;
    float memPressurePct = 0;
    float swapUsedMB = 0;
    float gpuUtilPct = 0;
    float diskReadMBps = 0;
    float diskWriteMBps = 0;
    float netRxMBps = 0;
    float netTxMBps = 0;
    float maxTempC = 0;
    float packageWatts = 0;
    std::vector<FlightProcessSample> topCPU;
    std::vector<FlightProcessSample> topMemory;
    std::vector<FlightProcessSample> topDisk;

    std::int64_t id() const { return timestampMs; }
    Instant timestamp() const;
    double value(FlightMetricKind kind) const;
    const std::vector<FlightProcessSample>& topProcesses(FlightMetricKind kind) const;
    bool operator==(const FlightFrame&) const = default;
};

}
