/*
 * Turns store values into the texts, pills, tiles and badges of the overview page, with no state
 * kept between calls. Small local helpers choose the language and wrap the shared formatters, and
 * the two strip functions assemble their four pills from one Facts value. Missing snapshots are
 * expected: each is replaced by zero, a fallback source or a general phrase, so a pill is produced
 * in every case. Ratios meant for bars and percentages are clamped before they leave.
 */
#include "app/Views/Overview/OverviewModel.hpp"

#include "app/Design/Theme.hpp"
#include "core/Formatting/Formatters.hpp"

#include <algorithm>
#include <cmath>

namespace orvantis::OverviewModel {

namespace {

// Polish is the special case; any other language value gets the English text. Both literals are
// read as UTF-8.
QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

QString q(const std::string& text) { return QString::fromStdString(text); }

QString percent(double value, ResolvedLanguage language) { return q(Formatters::percent(value, 1, language)); }

QString temperature(double celsius, ResolvedLanguage language) { return q(Formatters::temperature(celsius, 0, language)); }

}

QString title(ResolvedLanguage language) { return pick(language, "Przegląd systemu", "System Overview"); }

QString machineLine(const HardwareInfo& hardware, ResolvedLanguage language)
{
    return q(hardware.cpuBrand) + QStringLiteral(" · ") + q(hardware.topologySummary(language)) + QStringLiteral(" · ") +
           q(Formatters::gigabytes(hardware.totalMemoryBytes, 0, language)) + QStringLiteral(" RAM");
}

// Copies one field, chosen by member pointer, from the newest sparklinePoints entries in their
// stored order. With five entries more than that limit, copying starts at index 5; a shorter
// history is taken whole.
std::vector<double> sparkline(const std::vector<TelemetryHistoryPoint>& history, double TelemetryHistoryPoint::*field)
{
    const std::size_t first = history.size() > sparklinePoints ? history.size() - sparklinePoints : 0;
    std::vector<double> values;
    values.reserve(history.size() - first);
    for (std::size_t i = first; i < history.size(); ++i)
        values.push_back(history[i].*field);
    return values;
}

double usedMemoryPercent(const std::optional<MemorySnapshot>& memory)
{
    // The zero test guards the division below.
    if (!memory || memory->totalBytes == 0)
        return 0;
    // For example, 12 GB used of 16 GB gives 75. The clamp covers a snapshot whose used figure
    // exceeds its total.
    return std::clamp(static_cast<double>(memory->usedBytes) / static_cast<double>(memory->totalBytes) * 100, 0.0, 100.0);
}

QString pressureWord(MemoryPressureLevel pressure, ResolvedLanguage language)
{
    switch (pressure) {
    // Leaves the switch for the shared return at the end, so a value outside the listed levels
    // also reads as low.
    case MemoryPressureLevel::normal:
        break;
    case MemoryPressureLevel::warning:
        return pick(language, "Podwyższone", "Elevated");
    case MemoryPressureLevel::critical:
        return pick(language, "Krytyczne", "Critical");
    }
    return pick(language, "Niskie", "Low");
}

std::array<Pill, 4> kpiStrip(const Facts& facts)
{
    const ResolvedLanguage language = facts.language;
    // Without a sample, a default-constructed snapshot stands in, so the code below needs no
    // further checks.
    const CPUSnapshot cpu = facts.cpu.value_or(CPUSnapshot{});
    std::array<Pill, 4> pills;

    pills[0].content = {pick(language, "Procesor (CPU)", "Processor (CPU)"), percent(cpu.totalPercent, language),
                        pick(language, "Użytkownik ", "User ") + percent(cpu.userPercent, language) +
                            QStringLiteral(" · System ") + percent(cpu.systemPercent, language),
                        QStringLiteral("cpu"), Theme::cpuUser(),
                        sparkline(facts.history, &TelemetryHistoryPoint::cpuTotal), 100};
    pills[0].target = NavSection::cpu;

    const std::uint64_t used = facts.memory ? facts.memory->usedBytes : 0;
    // Before the first memory snapshot the hardware's memory size is used, so the pill can already
    // show zero used of the real total.
    const std::uint64_t total = facts.memory ? facts.memory->totalBytes : facts.hardware.totalMemoryBytes;
    const MemoryPressureLevel pressure = facts.memory ? facts.memory->pressure : MemoryPressureLevel::normal;
    pills[1].content = {pick(language, "Pamięć RAM", "Memory (RAM)"),
                        q(Formatters::gigabytes(used, 1, language)) + QStringLiteral(" / ") +
                            q(Formatters::gigabytes(total, 0, language)),
                        percent(usedMemoryPercent(facts.memory), language) +
                            pick(language, " · Obciążenie: ", " · Load: ") + pressureWord(pressure, language),
                        QStringLiteral("memorychip"), Theme::ramApp(),
                        sparkline(facts.history, &TelemetryHistoryPoint::memoryUsedPercent), 100};
    pills[1].target = NavSection::memory;

    // The nullopt stands where the CPU and memory pills pass a sparkline: process counts have no
    // series here.
    pills[2].content = {pick(language, "Procesy i wątki", "Processes & Threads"), QString::number(facts.processCount),
                        QString::number(facts.threadCount) + pick(language, " wątków · ", " threads · ") +
                            QString::number(facts.appCount) + pick(language, " aplikacji", " apps"),
                        QStringLiteral("list.bullet.rectangle"), Theme::liveGreen(), std::nullopt, 100};
    pills[2].target = NavSection::processes;

    const auto load = [&](double value) { return q(Formatters::decimal(value, 2, language)); };
    // This pill gets no target, unlike the three before it, so a click handler on it would find
    // nothing to open.
    pills[3].content = {pick(language, "Średnie obciążenie", "Load Average"), load(cpu.loadAverageOne),
                        QStringLiteral("5m: ") + load(cpu.loadAverageFive) + QStringLiteral(" · 15m: ") +
                            load(cpu.loadAverageFifteen),
                        QStringLiteral("gauge.medium"), Theme::warningAmber(), std::nullopt, 100};
    return pills;
}

// The sources are tried in order: the live GPU sample, then the host profile, then a generic name
// for an Apple host. The "none detected" text appears only when all three fail.
QString gpuName(const Facts& facts)
{
    if (facts.gpu)
        return q(facts.gpu->modelName);
    if (facts.profile.gpu)
        return q(facts.profile.gpu->name);
    if (facts.isAppleHost)
        return QStringLiteral("Apple GPU");
    return pick(facts.language, "Brak wykrytego GPU", "No GPU detected");
}

QString thermalStateText(std::optional<ThermalState> state, ResolvedLanguage language)
{
    // An unknown state gives a dash, as does a value outside the listed ones at the end.
    if (!state)
        return QStringLiteral("—");
    switch (*state) {
    case ThermalState::nominal:
        return pick(language, "Normalny", "Nominal");
    case ThermalState::fair:
        return pick(language, "Lekko podwyższony", "Fair");
    case ThermalState::serious:
        return pick(language, "Wysoki", "Serious");
    case ThermalState::critical:
        return pick(language, "Krytyczny", "Critical");
    }
    return QStringLiteral("—");
}

// Prefers a measured figure to a word: the CPU average first, then the SSD. If a thermal snapshot
// has neither, its own state is named; the local thermal state is used only when there is no
// snapshot at all.
QString temperatureText(const Facts& facts)
{
    if (!facts.thermal)
        return thermalStateText(facts.localThermalState, facts.language);
    if (facts.thermal->cpuAverageCelsius)
        return temperature(*facts.thermal->cpuAverageCelsius, facts.language);
    if (facts.thermal->ssdCelsius)
        return temperature(*facts.thermal->ssdCelsius, facts.language);
    return thermalStateText(facts.thermal->thermalState, facts.language);
}

QString temperatureDetail(const Facts& facts)
{
    QStringList parts;
    if (facts.thermal && facts.thermal->gpuAverageCelsius)
        parts << QStringLiteral("GPU ") + temperature(*facts.thermal->gpuAverageCelsius, facts.language);
    // The SMART reading wins over the thermal snapshot's SSD value, so the SSD is listed once even
    // when both exist.
    if (facts.smart)
        parts << QStringLiteral("SSD ") + temperature(facts.smart->temperatureCelsius, facts.language);
    else if (facts.thermal && facts.thermal->ssdCelsius)
        parts << QStringLiteral("SSD ") + temperature(*facts.thermal->ssdCelsius, facts.language);
    if (parts.isEmpty())
        return pick(facts.language, "Czujniki i stan termiczny", "Thermal sensors & cooling");
    return parts.join(QStringLiteral(" · "));
}

// Health is the unused share of rated endurance: 3 used gives 97. NVMe lets the used figure pass
// 100, so 120 would give -20 and is held at 0.
int diskHealthPercent(const NVMeSMARTInfo& smart) { return std::clamp(100 - smart.percentageUsed, 0, 100); }

std::array<Pill, 4> secondaryKpiStrip(const Facts& facts)
{
    const ResolvedLanguage language = facts.language;
    std::array<Pill, 4> pills;
    // Without a live sample the load reads zero, though gpuName() may still name the GPU from the
    // profile.
    pills[0].content = {QStringLiteral("GPU"), percent(facts.gpu ? facts.gpu->deviceUtilizationPercent : 0, language),
                        gpuName(facts), QStringLiteral("square.3.layers.3d"), Theme::gpuAccent(),
                        sparkline(facts.history, &TelemetryHistoryPoint::gpuUtilization), 100};
    pills[0].target = NavSection::gpu;

    const auto rate = [&](double value) { return q(Formatters::bytesPerSecond(value, language)); };
    // Built separately because the health suffix is added only when SMART data exists; a missing
    // disk sample reads as a zero rate.
    QString write = QStringLiteral("W ") + rate(facts.disk ? facts.disk->writeBytesPerSec : 0);
    if (facts.smart)
        write += QStringLiteral(" · SSD ") + QString::number(diskHealthPercent(*facts.smart)) + QLatin1Char('%');
    pills[1].content = {pick(language, "Dysk I/O", "Disk I/O"),
                        QStringLiteral("R ") + rate(facts.disk ? facts.disk->readBytesPerSec : 0), write,
                        QStringLiteral("internaldrive"), Theme::diskRead(), std::nullopt, 100};
    pills[1].target = NavSection::disk;

    pills[2].content = {pick(language, "Sieć", "Network"),
                        QStringLiteral("↓ ") + rate(facts.network ? facts.network->rxBytesPerSec : 0),
                        QStringLiteral("↑ ") + rate(facts.network ? facts.network->txBytesPerSec : 0) +
                            QStringLiteral(" · ") + QString::number(facts.listeningPortCount) +
                            pick(language, " portów", " ports"),
                        QStringLiteral("network"), Theme::netDown(), std::nullopt, 100};
    pills[2].target = NavSection::network;

    pills[3].content = {pick(language, "Temperatury", "Temperatures"), temperatureText(facts), temperatureDetail(facts),
                        QStringLiteral("thermometer.medium"), Theme::warningAmber(), std::nullopt, 100};
    pills[3].target = NavSection::systemInfo;
    return pills;
}

// The count is the number of samples, not a time span.
QString cpuChartSubtitle(std::size_t points, ResolvedLanguage language)
{
    return pick(language, "Ostatnie ", "Last ") + QString::number(points) +
           pick(language, " próbek (0–100%)", " samples (0–100%)");
}

// The number sits inside the phrase, so each language builds its own sentence instead of using
// pick().
QString coresTitle(std::int64_t logicalCores, ResolvedLanguage language)
{
    if (language == ResolvedLanguage::pl)
        return QStringLiteral("Aktywność wszystkich ") + QString::number(logicalCores) +
               QStringLiteral(" rdzeni logicznych");
    return QStringLiteral("Activity of All ") + QString::number(logicalCores) + QStringLiteral(" Logical Cores");
}

QString coresSubtitle(const HardwareInfo& hardware, ResolvedLanguage language)
{
    QString text = pick(language, "Podgląd obciążenia każdego rdzenia w czasie rzeczywistym", "Live per-core utilization preview");
    // The topology is worth adding only when the cores differ in kind.
    if (hardware.hasHeterogeneousCores())
        text += QStringLiteral(" · ") + q(hardware.topologySummary(language));
    return text;
}

// Builds the tile in independent steps, so a core with no topology or no history still gets its
// label, value and colour.
CoreTileGrid::Tile coreTile(const CoreCPUSample& core, const HardwareInfo& hardware,
                            const std::vector<std::vector<double>>& perCoreHistory, ResolvedLanguage language)
{
    const double load = core.userPercent + core.systemPercent;
    CoreTileGrid::Tile tile;
    tile.coreId = core.id;
    tile.label = pick(language, "Rdzeń ", "Core ") + QString::number(core.id);
    // NaN is replaced before clamping, because std::clamp would pass it through. A sum of 104.4 is
    // shown as 100.
    tile.value = q(Formatters::percent(std::clamp(std::isnan(load) ? 0.0 : load, 0.0, 100.0), 0, language));
    tile.color = Theme::heatColor(load);
    // The stronger tint starts above 40, so a load of exactly 40 keeps the faint one.
    tile.tintOpacity = load > 40 ? 0.08 : 0.02;
    if (hardware.hasHeterogeneousCores()) {
        if (const auto topology = hardware.topology(core.id)) {
            // Standard cores carry no badge but still receive the tooltip.
            if (topology->tier != CoreTier::standard)
                tile.badge = topology->tier;
            tile.tooltip = q(topology->tierName) + QStringLiteral(" · ") +
                           QString::fromUtf8(localizedRole(topology->tier, language, hardware.hasSuperTier()).data());
        }
    }
    // The sign is tested before the cast, since a negative id would turn into a huge index. A core
    // beyond the history keeps an empty spark.
    if (core.id >= 0 && static_cast<std::size_t>(core.id) < perCoreHistory.size()) {
        const std::vector<double>& series = perCoreHistory[static_cast<std::size_t>(core.id)];
        // Takes the last 24 values at most. With 60 values the copy starts at index 36; with 10
        // the smaller size wins, so the iterator does not move before the beginning.
        tile.spark.assign(series.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(series.size(), 24)),
                          series.end());
    }
    return tile;
}

Badge topProcessBadge(const ProcessEntry& entry, TopMode mode, bool normalizedCPUScale, std::uint64_t totalMemoryBytes,
                      ResolvedLanguage language)
{
    if (mode == TopMode::cpu) {
        const double value = normalizedCPUScale ? entry.cpuPercentNormalized : entry.cpuPercentRaw;
        // A full bar means 100 on the normalized scale but 200 on the raw one: a raw 150 fills
        // 0.75, a normalized 50 fills 0.5.
        const double ratio = value / (normalizedCPUScale ? 100.0 : 200.0);
        return {percent(value, language), std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0), Theme::heatColor(value)};
    }
    // The memory bar is full at an eighth of the total, so ordinary processes remain visible. With
    // 16 GiB installed the mark is 2 GiB, and a 1 GiB process fills half. The minimum of 1 avoids
    // dividing by zero when the total is unknown.
    const std::uint64_t eighth = std::max<std::uint64_t>(totalMemoryBytes / 8, 1);
    const double ratio = static_cast<double>(entry.memoryBytes) / static_cast<double>(eighth);
    // The text shows the real byte count even where the bar's ratio is capped at 1.
    return {q(Formatters::bytes(entry.memoryBytes, language)), std::clamp(ratio, 0.0, 1.0), Theme::ramApp()};
}

QString processDetail(const ProcessEntry& entry)
{
    return QStringLiteral("PID ") + QString::number(entry.pid) + QStringLiteral(" · ") + q(entry.userName);
}

}
