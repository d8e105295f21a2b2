/*
 * Derives the percentages, labels and ids of the telemetry types. Ratios are computed in double
 * and passed through clampPercent, so a ratio stays within 0 to 100 even when its counters
 * disagree. The enum functions turn a case into a fixed word or into text for a chosen language,
 * and the fromRawValue specializations lead from a word back to a case. No state is shared, so the
 * functions can be called in any order.
 */
#include "core/Models/TelemetryModels.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace orvantis {

double clampPercent(double value)
{
    // NaN fails both range comparisons, so without its own test it would be returned unchanged.
    if (std::isnan(value) || value < 0) {
        return 0;
    }
    return value >= 100 ? 100 : value;
}

// The word does not follow the language: normal gives "Niskie" even where localizedTitle gives
// "Low".
std::string_view rawValue(MemoryPressureLevel level)
{
    switch (level) {
    case MemoryPressureLevel::normal:
        return "Niskie";
    case MemoryPressureLevel::warning:
        return "Podwyższone";
    case MemoryPressureLevel::critical:
        return "Krytyczne";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; it then reads
    // as normal.
    return "Niskie";
}

std::string_view localizedTitle(MemoryPressureLevel level, ResolvedLanguage language)
{
    switch (level) {
    case MemoryPressureLevel::normal:
        return localized(language, "Niskie", "Low");
    case MemoryPressureLevel::warning:
        return localized(language, "Podwyższone", "Elevated");
    case MemoryPressureLevel::critical:
        return localized(language, "Krytyczne", "Critical");
    }
    return "";
}

std::string_view explanation(MemoryPressureLevel level, ResolvedLanguage language)
{
    switch (level) {
    case MemoryPressureLevel::normal:
        return localized(language,
            "System ma komfortowy zapas pamięci RAM i nie musi agresywnie kompresować ani zrzucać danych do Swapu.",
            "The system has plenty of RAM headroom and does not need to compress memory aggressively or swap to "
            "disk.");
    case MemoryPressureLevel::warning:
        return localized(language, "System aktywnie kompresuje pamięć i zaczyna korzystać ze Swapu.",
            "The system is actively compressing memory and beginning to use Swap.");
    case MemoryPressureLevel::critical:
        return localized(language, "Brakuje wolnej pamięci RAM — intensywne użycie Swapu może spowalniać aplikacje.",
            "Available RAM is critically low — heavy Swap usage may slow down applications.");
    }
    return "";
}

std::string_view explanation(MemoryPressureLevel level)
{
    return explanation(level, ResolvedLanguage::pl);
}

template <>
std::optional<MemoryPressureLevel> fromRawValue<MemoryPressureLevel>(std::string_view word)
{
    // A new level must be listed here as well, since only these levels are offered for matching.
    constexpr std::array levels { MemoryPressureLevel::normal, MemoryPressureLevel::warning,
        MemoryPressureLevel::critical };
    return caseWithRawValue(levels, word);
}

double MemorySnapshot::usedPercent() const
{
    // Without this test a zero total with nonzero use would divide to infinity, which clampPercent
    // turns into 100.
    if (totalBytes == 0) {
        return 0;
    }
    // Converting before dividing keeps the fraction: 12 of 16 bytes gives 75, where integer
    // division would give 0.
    return clampPercent(static_cast<double>(usedBytes) / static_cast<double>(totalBytes) * 100.0);
}

std::uint64_t VolumeInfo::usedBytes() const
{
    // The subtraction is unsigned, so 100 total with 120 available would wrap to a huge number;
    // such a volume counts as unused.
    return availableBytes <= totalBytes ? totalBytes - availableBytes : 0;
}

double VolumeInfo::usedPercent() const
{
    if (totalBytes == 0) {
        return 0;
    }
    return clampPercent(static_cast<double>(usedBytes()) / static_cast<double>(totalBytes) * 100.0);
}

int NVMeSMARTInfo::healthRemainingPercent() const
{
    // Widened first so that even the lowest int cannot overflow the subtraction; 130 used gives
    // -30, which becomes 0.
    const long long remaining = 100LL - static_cast<long long>(percentageUsed);
    return static_cast<int>(std::clamp(remaining, 0LL, 100LL));
}

// Pid 412 on TCP port 8080 bound to "*" gets the id "412-tcp-*-8080". The id is formatted before
// bindAddress is moved from.
ListeningPortEntry::ListeningPortEntry(std::int32_t pid, std::uint16_t port, bool isTCP, bool isIPv6,
    std::string bindAddress, std::string processName, std::string executablePath, bool isGUIApp)
    : id(fmt::format("{}-{}-{}-{}", pid, isTCP ? "tcp" : "udp", bindAddress, port))
    , pid(pid)
    , port(port)
    , isTCP(isTCP)
    , isIPv6(isIPv6)
    , bindAddress(std::move(bindAddress))
    , processName(std::move(processName))
    , executablePath(std::move(executablePath))
    , isGUIApp(isGUIApp)
{
}

std::string_view rawValue(SensorCategory category)
{
    switch (category) {
    case SensorCategory::cpu:
        return "cpu";
    case SensorCategory::gpu:
        return "gpu";
    case SensorCategory::soc:
        return "soc";
    case SensorCategory::ssd:
        return "ssd";
    case SensorCategory::battery:
        return "battery";
    case SensorCategory::enclosure:
        return "enclosure";
    }
    return "cpu";
}

std::string_view localizedTitle(SensorCategory category, ResolvedLanguage language)
{
    switch (category) {
    case SensorCategory::cpu:
        return "CPU";
    case SensorCategory::gpu:
        return "GPU";
    case SensorCategory::soc:
        return "SoC / PMU";
    case SensorCategory::ssd:
        return "SSD";
    case SensorCategory::battery:
        return localized(language, "Bateria", "Battery");
    case SensorCategory::enclosure:
        return localized(language, "Obudowa", "Enclosure");
    }
    return "";
}

template <>
std::optional<SensorCategory> fromRawValue<SensorCategory>(std::string_view word)
{
    return caseWithRawValue(allSensorCategories, word);
}

double FanReading::speedPercent() const
{
    if (minRPM < maxRPM) {
        // With limits 1200 and 6000, 3600 RPM gives 50. Speeds below minRPM give 0, and a range
        // narrower than 1 RPM is divided by 1.
        return clampPercent((currentRPM - minRPM) / std::max(maxRPM - minRPM, 1.0) * 100.0);
    }
    // Without a usable range no ratio exists, so a turning fan gets a fixed 20 and a stopped one
    // 0.
    return currentRPM > 0 ? 20.0 : 0.0;
}

}
