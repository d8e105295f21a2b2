/*
 * Turns the detected hardware and system records into a JSON object or into aligned text lines.
 * Both forms read the same records and take the current time as an argument, so uptime is computed
 * against the caller's instant. The JSON form nests one object per record and adds formatter
 * samples in both languages, while the text form uses the one language it is given. Missing
 * optional values become null in JSON; in text they become a dash, a short message or an omitted
 * line.
 */
#include "ProbeReport.hpp"

#include "core/Formatting/Formatters.hpp"

#include <fmt/format.h>

#include <chrono>

namespace orvantis::probe
{

namespace
{

using nlohmann::json;

// Writing null keeps the key in the output, so a reader can tell an undetected value from a real
// zero or empty string.
template <typename T> json optionalJson(const std::optional<T>& value)
{
    return value ? json(*value) : json(nullptr);
}

// Formats an instant as UTC text with whole seconds, dropping any fraction.
std::string isoTime(Instant instant)
{
    // floor rounds towards the past, also before 1970, where truncation would round up. Half a
    // second before the epoch floors to -1 s, its day to -1, and the difference of 86399 s gives
    // 1969-12-31T23:59:59Z.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    const std::chrono::year_month_day day { std::chrono::floor<std::chrono::days>(seconds) };
    const std::chrono::hh_mm_ss time { seconds - std::chrono::floor<std::chrono::days>(seconds) };
    // The casts turn the calendar types into plain numbers, so the zero padding applies and March
    // prints as 03.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(day.year()),
        static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()), time.hours().count(),
        time.minutes().count(), time.seconds().count());
}

// Builds the two nested lists first and then places them in the record's object. nlohmann::json
// sorts object keys by default, so the order written here does not decide the order in the output.
json hardwareJson(const HardwareInfo& hardware)
{
    // Starting from json::array() makes an empty list print as [], where a default-constructed
    // value would print null.
    json levels = json::array();
    for (const auto& level : hardware.perfLevels) {
        levels.push_back({ { "id", level.id }, { "name", level.name }, { "logicalCount", level.logicalCount },
            { "l2CacheBytes", level.l2CacheBytes } });
    }
    json topologies = json::array();
    for (const auto& entry : hardware.coreTopologies) {
        // The tier appears twice, as its raw value for programs and as its name for people. The
        // cluster and performance level are optional and become null when unknown.
        topologies.push_back({ { "id", entry.id }, { "tier", rawValue(entry.tier) },
            { "tierName", entry.tierName }, { "clusterID", optionalJson(entry.clusterID) },
            { "perfLevelIndex", optionalJson(entry.perfLevelIndex) } });
    }
    // Boot time is written as UTC text cut to the second and also as a number of seconds since the
    // epoch that keeps the fraction.
    return { { "cpuBrand", hardware.cpuBrand }, { "logicalCores", hardware.logicalCores },
        { "physicalCores", hardware.physicalCores }, { "totalMemoryBytes", hardware.totalMemoryBytes },
        { "perfLevels", levels }, { "coreTopologies", topologies },
        { "l1InstructionCacheBytes", hardware.l1InstructionCacheBytes },
        { "l1DataCacheBytes", hardware.l1DataCacheBytes }, { "l2CacheBytes", hardware.l2CacheBytes },
        { "architecture", hardware.architecture }, { "bootTime", isoTime(hardware.bootTime) },
        { "bootTimeSeconds", std::chrono::duration<double>(hardware.bootTime.time_since_epoch()).count() } };
}

// Each optional section starts as null and is replaced by an object only when the record has it,
// so gpu, storage and battery are present as keys on every machine.
json profileJson(const SystemProfile& profile)
{
    json gpu = nullptr;
    if (profile.gpu) {
        gpu = { { "name", profile.gpu->name }, { "coreCount", optionalJson(profile.gpu->coreCount) },
            { "hasUnifiedMemory", profile.gpu->hasUnifiedMemory },
            { "recommendedMaxWorkingSetBytes", profile.gpu->recommendedMaxWorkingSetBytes },
            { "supportsRayTracing", profile.gpu->supportsRayTracing } };
    }
    json storage = nullptr;
    if (profile.storage) {
        // usedPercent is computed by the storage record at this point, while the other values are
        // stored fields.
        storage = { { "name", profile.storage->name }, { "totalBytes", profile.storage->totalBytes },
            { "availableBytes", profile.storage->availableBytes },
            { "usedBytes", profile.storage->usedBytes }, { "usedPercent", profile.storage->usedPercent() } };
    }
    json battery = nullptr;
    if (profile.battery) {
        // A battery can be present and still lack a cycle count, health or remaining time, so
        // those three are null on their own.
        battery = { { "percent", profile.battery->percent }, { "isCharging", profile.battery->isCharging },
            { "isPluggedIn", profile.battery->isPluggedIn },
            { "cycleCount", optionalJson(profile.battery->cycleCount) },
            { "healthPercent", optionalJson(profile.battery->healthPercent) },
            { "timeRemainingMinutes", optionalJson(profile.battery->timeRemainingMinutes) } };
    }
    return { { "computerName", profile.computerName }, { "modelIdentifier", profile.modelIdentifier },
        { "productName", optionalJson(profile.productName) },
        { "targetType", optionalJson(profile.targetType) }, { "osVersion", profile.osVersion },
        { "osBuild", profile.osBuild }, { "kernelVersion", profile.kernelVersion },
        { "pageSizeBytes", profile.pageSizeBytes }, { "gpu", gpu }, { "storage", storage },
        { "battery", battery } };
}

// Runs the formatters in one language. Memory, uptime and topology come from the machine, and the
// rest use fixed inputs so their results can be compared between machines: 1572864 is 1.5 × 1024 ×
// 1024 bytes, and 3725 seconds is 1 h 2 min 5 s.
json formatterSamples(const HardwareInfo& hardware, Instant now, ResolvedLanguage language)
{
    return { { "memory", Formatters::bytes(hardware.totalMemoryBytes, language) },
        { "memoryGigabytes", Formatters::gigabytes(hardware.totalMemoryBytes, 1, language) },
        { "rate", Formatters::bytesPerSecond(1572864, language) },
        { "percent", Formatters::percent(42.5, 1, language) },
        { "temperature", Formatters::temperature(61.25, 1, language) },
        { "uptime", Formatters::uptime(hardware.bootTime, now, language) },
        { "duration", Formatters::duration(3725, language) },
        { "topologySummary", hardware.topologySummary(language) } };
}

}

// The formatter samples are produced twice from the same hardware and instant, so differences
// between "pl" and "en" come from the language alone.
json reportJson(const HardwareInfo& hardware, const SystemProfile& profile, Instant now)
{
    return { { "hardware", hardwareJson(hardware) }, { "profile", profileJson(profile) },
        { "formatters",
            { { "pl", formatterSamples(hardware, now, ResolvedLanguage::pl) },
                { "en", formatterSamples(hardware, now, ResolvedLanguage::en) } } } };
}

std::string reportText(
    const HardwareInfo& hardware, const SystemProfile& profile, Instant now, ResolvedLanguage language)
{
    // Picks one of two texts by the report language; both are given at each call, Polish first.
    const auto l
        = [language](std::string_view pl, std::string_view en) { return localized(language, pl, en); };
    const auto orDash = [](const std::optional<std::string>& text) { return text.value_or("—"); };
    std::string text;
    // The colon is joined to the label before padding, so it stays next to the word and the values
    // line up. A label longer than 22 columns pushes its value right and is not cut.
    const auto line = [&text](std::string_view label, std::string_view value) {
        text += fmt::format("  {:<22} {}\n", fmt::format("{}:", label), value);
    };
    text += fmt::format("{} ({})\n", l("Sprzęt", "Hardware"), shortCode(language));
    line(l("Procesor", "Processor"), hardware.cpuBrand);
    line(l("Rdzenie", "Cores"), hardware.topologySummary(language));
    line(l("Rdzenie fizyczne", "Physical cores"), std::to_string(hardware.physicalCores));
    line(l("Pamięć", "Memory"), Formatters::bytes(hardware.totalMemoryBytes, language));
    line("L1i / L1d / L2",
        fmt::format("{} / {} / {}", Formatters::bytes(hardware.l1InstructionCacheBytes, language),
            Formatters::bytes(hardware.l1DataCacheBytes, language),
            Formatters::bytes(hardware.l2CacheBytes, language)));
    line(l("Architektura", "Architecture"), hardware.architecture);
    line(l("Czas pracy", "Uptime"), Formatters::uptime(hardware.bootTime, now, language));
    // One mark per core in list order, separated by spaces. Standard cores show a dot, so a
    // machine with two of them prints "· ·"; other tiers show their short badge.
    std::string tiers;
    for (const auto& entry : hardware.coreTopologies) {
        tiers += fmt::format("{}{}", tiers.empty() ? "" : " ",
            entry.tier == CoreTier::standard ? std::string("·") : std::string(shortBadge(entry.tier)));
    }
    line(l("Grupy rdzeni", "Core tiers"), tiers);

    text += fmt::format("{} ({})\n", l("System", "System"), shortCode(language));
    line(l("Nazwa komputera", "Computer name"), profile.computerName);
    line(l("Model", "Model"), profile.modelIdentifier);
    line(l("Nazwa produktu", "Product name"), orDash(profile.productName));
    line(l("Płyta", "Board"), orDash(profile.targetType));
    line(l("System operacyjny", "Operating system"),
        fmt::format("{} ({})", profile.osVersion, profile.osBuild));
    line(l("Jądro", "Kernel"), profile.kernelVersion);
    line(l("Rozmiar strony", "Page size"), Formatters::bytes(profile.pageSizeBytes, language));
    line("GPU", profile.gpu ? profile.gpu->name : l("Brak wykrytego GPU", "No GPU detected"));
    // Without storage data the line is left out, unlike the battery line below, which is printed
    // with a dash.
    if (profile.storage) {
        line(l("Wolumin główny", "Root volume"),
            fmt::format("{}: {} / {} ({})", profile.storage->name,
                Formatters::bytes(profile.storage->usedBytes, language),
                Formatters::bytes(profile.storage->totalBytes, language),
                Formatters::percent(profile.storage->usedPercent(), 1, language)));
    }
    if (profile.battery) {
        const auto& battery = *profile.battery;
        // The charging and mains notes are independent, so 80 percent with both set reads "80%,
        // charging, on AC" in English.
        line(l("Bateria", "Battery"),
            fmt::format("{}%{}{}", battery.percent, battery.isCharging ? l(", ładowanie", ", charging") : "",
                battery.isPluggedIn ? l(", zasilacz", ", on AC") : ""));
    } else {
        line(l("Bateria", "Battery"), "—");
    }
    // The labels below spell out the call and its arguments, so they stay untranslated and must
    // change together with the values passed.
    text += fmt::format("{} ({})\n", l("Przykłady formatów", "Formatter samples"), shortCode(language));
    line("bytesPerSecond(1572864)", Formatters::bytesPerSecond(1572864, language));
    line("percent(42.5, 1)", Formatters::percent(42.5, 1, language));
    line("temperature(61.25, 1)", Formatters::temperature(61.25, 1, language));
    line("duration(3725)", Formatters::duration(3725, language));
    return text;
}

}
