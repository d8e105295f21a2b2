/*
 * Gives process statuses and categories their stored words and shown titles, reads those words
 * back, and hashes process and application records. The stored words are the Polish titles
 * themselves, so asking for a Polish title simply hands over the raw word. Reading goes through
 * the same rawValue() overloads, which keeps both directions in step. The hashes fold one field
 * after another into a running seed, so they depend on a fixed field order and must cover nothing
 * that equality ignores.
 */
#include "core/Models/ProcessInfoModel.hpp"

#include <functional>

namespace orvantis {

// Parameters do not follow the field order: the two CPU times and the start time come before the
// per-second disk rates and the power. Many neighbours share a type, so swapped arguments compile
// without a word.
ProcessEntry::ProcessEntry(std::int32_t pid, std::int32_t ppid, std::uint32_t uid, std::string name,
    std::string executablePath, std::optional<std::string> bundleIdentifier, bool isGUIApp, std::string userName,
    ProcessStatus status, double cpuPercentRaw, double cpuPercentNormalized, std::uint64_t memoryBytes,
    std::uint64_t virtualMemoryBytes, int threadCount, std::uint64_t diskReadBytes, std::uint64_t diskWriteBytes,
    double cpuUserSeconds, double cpuSystemSeconds, std::optional<Instant> startTime,
    std::uint64_t diskReadBytesPerSec, std::uint64_t diskWriteBytesPerSec, double powerWattsEstimate)
    : pid(pid)
    , ppid(ppid)
    , uid(uid)
    , name(std::move(name))
    , executablePath(std::move(executablePath))
    , bundleIdentifier(std::move(bundleIdentifier))
    , isGUIApp(isGUIApp)
    , userName(std::move(userName))
    , status(status)
    , cpuPercentRaw(cpuPercentRaw)
    , cpuPercentNormalized(cpuPercentNormalized)
    , memoryBytes(memoryBytes)
    , virtualMemoryBytes(virtualMemoryBytes)
    , threadCount(threadCount)
    , diskReadBytes(diskReadBytes)
    , diskWriteBytes(diskWriteBytes)
    , diskReadBytesPerSec(diskReadBytesPerSec)
    , diskWriteBytesPerSec(diskWriteBytesPerSec)
    , powerWattsEstimate(powerWattsEstimate)
    , cpuUserSeconds(cpuUserSeconds)
    , cpuSystemSeconds(cpuSystemSeconds)
    , startTime(startTime)
{
}

// These words serve as stored value, Polish title and sort key of the status column. Rewording one
// stops text saved earlier from being read back and may move rows.
std::string_view rawValue(ProcessStatus status)
{
    switch (status) {
    case ProcessStatus::running:
        return "Aktywny";
    case ProcessStatus::sleeping:
        return "Uśpiony";
    case ProcessStatus::stopped:
        return "Wstrzymany";
    case ProcessStatus::zombie:
        return "Zombie";
    case ProcessStatus::idle:
        return "Bezczynny";
    }
    // Reached only by a value outside the enumeration, which then reads as sleeping, the default
    // status of an entry.
    return "Uśpiony";
}

std::string_view localizedTitle(ProcessStatus status, ResolvedLanguage language)
{
    if (language == ResolvedLanguage::pl) {
        return rawValue(status);
    }
    switch (status) {
    case ProcessStatus::running:
        return "Running";
    case ProcessStatus::sleeping:
        return "Sleeping";
    case ProcessStatus::stopped:
        return "Stopped";
    case ProcessStatus::zombie:
        return "Zombie";
    case ProcessStatus::idle:
        return "Idle";
    }
    return "";
}

template <>
std::optional<ProcessStatus> fromRawValue<ProcessStatus>(std::string_view word)
{
    // A status missing from this list could be written but not read back. "Zombie" yields zombie,
    // while "zombie" and the English "Running" yield no value.
    constexpr std::array statuses { ProcessStatus::running, ProcessStatus::sleeping, ProcessStatus::stopped,
        ProcessStatus::zombie, ProcessStatus::idle };
    return caseWithRawValue(statuses, word);
}

// Also returned by id(), so each category needs a word of its own.
std::string_view rawValue(ProcessCategory category)
{
    switch (category) {
    case ProcessCategory::all:
        return "Wszystkie";
    case ProcessCategory::apps:
        return "Aplikacje";
    case ProcessCategory::background:
        return "W tle";
    case ProcessCategory::user:
        return "Moje";
    }
    return "Wszystkie";
}

std::string_view localizedTitle(ProcessCategory category, ResolvedLanguage language)
{
    if (language == ResolvedLanguage::pl) {
        return rawValue(category);
    }
    switch (category) {
    case ProcessCategory::all:
        return "All";
    case ProcessCategory::apps:
        return "Apps";
    case ProcessCategory::background:
        return "Background";
    case ProcessCategory::user:
        return "Mine";
    }
    return "";
}

template <>
std::optional<ProcessCategory> fromRawValue<ProcessCategory>(std::string_view word)
{
    return caseWithRawValue(allProcessCategories, word);
}

}

namespace {

// Mixes one value into the seed; the result depends on order, so a then b differs from b then a.
// The constant makes even a zero count: seed 0 with value 0 becomes the constant, not 0. Overflow
// wraps, as the type is unsigned.
void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
void combineValue(std::size_t& seed, const T& value)
{
    combine(seed, std::hash<T> {}(value));
}

template <typename T>
void combineOptional(std::size_t& seed, const std::optional<T>& value)
{
    // The presence flag goes in first, so an absent text and a present but empty one feed
    // different sequences.
    combine(seed, value.has_value() ? 1 : 0);
    if (value) {
        combineValue(seed, *value);
    }
}

}

// Covers the same fields as the defaulted equality, so equal entries hash alike. A field hashed
// here but left out of the comparison would break unordered containers. Two samples of one process
// usually differ, since the measured figures take part as well as the pid.
std::size_t std::hash<orvantis::ProcessEntry>::operator()(const orvantis::ProcessEntry& e) const noexcept
{
    std::size_t seed = 0;
    combineValue(seed, e.pid);
    combineValue(seed, e.ppid);
    combineValue(seed, e.uid);
    combineValue(seed, e.name);
    combineValue(seed, e.executablePath);
    combineOptional(seed, e.bundleIdentifier);
    combineValue(seed, e.isGUIApp);
    combineValue(seed, e.userName);
    combineValue(seed, static_cast<int>(e.status));
    combineValue(seed, e.cpuPercentRaw);
    combineValue(seed, e.cpuPercentNormalized);
    combineValue(seed, e.memoryBytes);
    combineValue(seed, e.virtualMemoryBytes);
    combineValue(seed, e.threadCount);
    combineValue(seed, e.diskReadBytes);
    combineValue(seed, e.diskWriteBytes);
    combineValue(seed, e.diskReadBytesPerSec);
    combineValue(seed, e.diskWriteBytesPerSec);
    combineValue(seed, e.powerWattsEstimate);
    combineValue(seed, e.cpuUserSeconds);
    combineValue(seed, e.cpuSystemSeconds);
    // Written out because the start time is hashed by its tick count; the flag plays the same part
    // as in combineOptional.
    combine(seed, e.startTime.has_value() ? 1 : 0);
    if (e.startTime) {
        combineValue(seed, e.startTime->time_since_epoch().count());
    }
    return seed;
}

std::size_t std::hash<orvantis::RunningAppMetadata>::operator()(const orvantis::RunningAppMetadata& app) const noexcept
{
    std::size_t seed = 0;
    combineValue(seed, app.pid);
    combineValue(seed, app.localizedName);
    // The flags keep the two optional texts apart: only an identifier "x" feeds 1, x, 0, and only
    // a path "x" feeds 0, 1, x.
    combineOptional(seed, app.bundleIdentifier);
    combineOptional(seed, app.bundlePath);
    combineValue(seed, app.isRegularApp);
    return seed;
}
