/*
 * Holds the records for a sampled process and a running application, plus the enumerations that
 * describe a process's state and the groups a list can be filtered by. Both records are plain
 * values: they compare field by field and have matching hashes, so they can serve as keys in
 * unordered containers. The enumerations convert to stored words and back, and separately to
 * titles in the shown language.
 */
#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/Instant.hpp"
#include "core/Models/RawValue.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis {

enum class ProcessStatus { running, sleeping, stopped, zombie, idle };

std::string_view rawValue(ProcessStatus status);
std::string_view localizedTitle(ProcessStatus status, ResolvedLanguage language);
// Declared here because a specialisation must be visible before its first use in every source file
// that calls it.
template <>
std::optional<ProcessStatus> fromRawValue<ProcessStatus>(std::string_view word);

// One process at the instant of a sample. Identity for lists is the pid alone.
struct ProcessEntry {
    ProcessEntry() = default;
    // Takes the CPU times and start time ahead of the disk rates, unlike the fields below; the
    // fields are still initialised in declared order.
    ProcessEntry(std::int32_t pid, std::int32_t ppid, std::uint32_t uid, std::string name,
        std::string executablePath, std::optional<std::string> bundleIdentifier, bool isGUIApp,
        std::string userName, ProcessStatus status, double cpuPercentRaw, double cpuPercentNormalized,
        std::uint64_t memoryBytes, std::uint64_t virtualMemoryBytes, int threadCount, std::uint64_t diskReadBytes,
        std::uint64_t diskWriteBytes, double cpuUserSeconds, double cpuSystemSeconds,
        std::optional<Instant> startTime, std::uint64_t diskReadBytesPerSec, std::uint64_t diskWriteBytesPerSec,
        double powerWattsEstimate);

    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::uint32_t uid = 0;
    std::string name;
    std::string executablePath;
    std::optional<std::string> bundleIdentifier;
    bool isGUIApp = false;
    std::string userName;
    // Matches the word rawValue() falls back to for an unknown status.
    ProcessStatus status = ProcessStatus::sleeping;
    double cpuPercentRaw = 0;
    double cpuPercentNormalized = 0;
    std::uint64_t memoryBytes = 0;
    std::uint64_t virtualMemoryBytes = 0;
    int threadCount = 0;
    std::uint64_t diskReadBytes = 0;
    std::uint64_t diskWriteBytes = 0;
    std::uint64_t diskReadBytesPerSec = 0;
    std::uint64_t diskWriteBytesPerSec = 0;
    double powerWattsEstimate = 0;
    double cpuUserSeconds = 0;
    double cpuSystemSeconds = 0;
    // Absent is distinct from the epoch itself, in comparison and in hashing.
    std::optional<Instant> startTime;

    // Stays the same between samples of a process, while equality fails as soon as one figure
    // changes.
    std::int32_t id() const { return pid; }
    // Wrapping addition, as the counters are unsigned.
    std::uint64_t totalDiskBytesPerSec() const { return diskReadBytesPerSec + diskWriteBytesPerSec; }
    // Compares every field. An entry holding a NaN figure is not even equal to itself.
    bool operator==(const ProcessEntry&) const = default;
};

enum class ProcessCategory { all, apps, background, user };

// fromRawValue searches this list, so a new category has to be added here, and the size raised,
// before its word can be read.
inline constexpr std::array<ProcessCategory, 4> allProcessCategories { ProcessCategory::all,
    ProcessCategory::apps, ProcessCategory::background, ProcessCategory::user };
std::string_view rawValue(ProcessCategory category);
inline std::string_view id(ProcessCategory category) { return rawValue(category); }
std::string_view localizedTitle(ProcessCategory category, ResolvedLanguage language);
template <>
std::optional<ProcessCategory> fromRawValue<ProcessCategory>(std::string_view word);

// What the desktop says of one running application.
struct RunningAppMetadata {
    std::int32_t pid = 0;
    std::string localizedName;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> bundlePath;
    bool isRegularApp = false;

    bool operator==(const RunningAppMetadata&) const = default;
};

}

// Must stay consistent with ProcessEntry's equality: equal entries have to give equal hashes.
template <>
struct std::hash<orvantis::ProcessEntry> {
    std::size_t operator()(const orvantis::ProcessEntry& entry) const noexcept;
};

template <>
struct std::hash<orvantis::RunningAppMetadata> {
    std::size_t operator()(const orvantis::RunningAppMetadata& app) const noexcept;
};
