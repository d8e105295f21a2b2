/*
 * Turns CPU samples, hardware data and process entries into the texts, colours and tile values of
 * the CPU page. These are free functions that keep no changing state: data and language come in as
 * arguments. For the core views, topologyIndex() makes the lookup table, shownCores() filters and
 * orders the samples, and gridTile() or heatCell() turns one sample into a tile. A core's current
 * load is clamped to 0–100 for display, while its heat colour is taken from the unclamped sum.
 */
#include "app/Views/CPU/CPUPageModel.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "core/Formatting/Formatters.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvantis::CPUPageModel {

namespace {

// Both wordings stand side by side at each call, so a text is changed in both languages at one
// place.
QString pick(ResolvedLanguage language, std::string_view polish, std::string_view english)
{
    return qText(localized(language, polish, english));
}

QString percent(double value, int decimals, ResolvedLanguage language)
{
    return qText(Formatters::percent(value, decimals, language));
}

// A core without a topology entry ranks as standard, so it sorts among the standard cores and not
// at the end.
int tierRank(const TopologyIndex& topologies, int coreId)
{
    const CoreTopologyEntry* entry = find(topologies, coreId);
    return rank(entry ? entry->tier : CoreTier::standard);
}

}

TopologyIndex topologyIndex(const HardwareInfo& hardware)
{
    TopologyIndex index;
    index.reserve(hardware.coreTopologies.size());
    // try_emplace keeps the first entry when an id occurs twice; later ones are ignored.
    for (const CoreTopologyEntry& entry : hardware.coreTopologies)
        index.try_emplace(entry.id, entry);
    return index;
}

// The result points into the index, so it must not outlive it. A null result means the core is
// unknown, and callers have to check for it.
const CoreTopologyEntry* find(const TopologyIndex& index, std::int64_t coreId)
{
    const auto found = index.find(coreId);
    return found == index.end() ? nullptr : &found->second;
}

// NaN has to be caught first, because std::clamp would hand it back unchanged. 130 becomes 100 and
// -5 becomes 0.
double clampedLoad(double load) { return std::isnan(load) ? 0.0 : std::clamp(load, 0.0, 100.0); }

// The parts are added before clamping: 70 user and 45 system make 115, shown as 100.
double clampedLoad(const CoreCPUSample& core) { return clampedLoad(core.userPercent + core.systemPercent); }

bool showsTierStrip(bool hasHeterogeneousCores, CPUMode mode) { return hasHeterogeneousCores && mode != CPUMode::overall; }

std::optional<CoreTier> effectiveTierFilter(std::optional<CoreTier> filter, bool hasHeterogeneousCores)
{
    // Where all cores are alike the filter is dropped, so a tier still selected cannot empty the
    // list.
    return hasHeterogeneousCores ? filter : std::nullopt;
}

// Works on a copy and leaves the caller's samples in their order. While a filter is on, a core
// without a topology entry is left out, even when the filter asks for standard cores; this differs
// from tierRank().
std::vector<CoreCPUSample> shownCores(const std::vector<CoreCPUSample>& cores, const TopologyIndex& topologies,
                                      std::optional<CoreTier> filter, CoreSortOrder order)
{
    std::vector<CoreCPUSample> shown;
    shown.reserve(cores.size());
    for (const CoreCPUSample& core : cores) {
        if (filter) {
            const CoreTopologyEntry* entry = find(topologies, core.id);
            if (entry == nullptr || entry->tier != *filter)
                continue;
        }
        shown.push_back(core);
    }
    switch (order) {
    // Keeps the order in which the samples came; nothing is sorted by id here.
    case CoreSortOrder::coreIndex:
        break;
    case CoreSortOrder::tier:
        // Cores of equal rank are ordered by id, which keeps their places steady from one refresh
        // to the next.
        std::ranges::stable_sort(shown, [&](const CoreCPUSample& a, const CoreCPUSample& b) {
            const int rankA = tierRank(topologies, a.id);
            const int rankB = tierRank(topologies, b.id);
            return rankA != rankB ? rankA < rankB : a.id < b.id;
        });
        break;
    case CoreSortOrder::load:
        // Busiest first, compared by clamped load. Sums of 104 and 101 therefore tie and keep
        // their input order. Clamping also turns NaN into 0, without which the comparison would
        // not be a valid ordering for the sort.
        std::ranges::stable_sort(shown, [](const CoreCPUSample& a, const CoreCPUSample& b) {
            return clampedLoad(a) > clampedLoad(b);
        });
        break;
    }
    return shown;
}

// Cores without a topology entry count towards no tier. Loads of 20, 40 and 120 average (20 + 40 +
// 100) / 3, about 53.3, because each is clamped before it is added.
double tierAverage(const std::vector<CoreCPUSample>& cores, const TopologyIndex& topologies, CoreTier tier)
{
    double sum = 0;
    std::size_t count = 0;
    for (const CoreCPUSample& core : cores) {
        const CoreTopologyEntry* entry = find(topologies, core.id);
        if (entry == nullptr || entry->tier != tier)
            continue;
        sum += clampedLoad(core);
        ++count;
    }
    // A tier with no cores gives 0; dividing by the zero count would give NaN.
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

QString coreTooltip(const CoreTopologyEntry& entry, bool hasSuperTier, ResolvedLanguage language)
{
    QString text = OutsideText::plain(entry.tierName) + QStringLiteral(" · ") +
                   qText(localizedRole(entry.tier, language, hasSuperTier));
    // Tests whether an id is present, not its value, so cluster 0 is named too.
    if (entry.clusterID)
        text += QStringLiteral(" · ") + pick(language, "Klaster ", "Cluster ") + QString::number(*entry.clusterID);
    return text;
}

QString pageTitle(ResolvedLanguage language) { return pick(language, "Procesor", "Processor"); }

QString brandLine(const HardwareInfo& hardware)
{
    return OutsideText::plain(hardware.cpuBrand + " · " + hardware.architecture);
}

std::optional<QString> temperatureText(const std::optional<ThermalSnapshot>& thermal, ResolvedLanguage language)
{
    // Both the snapshot and its CPU average may be absent. The empty result lets the caller tell a
    // missing reading from a real 0 degrees.
    if (!thermal || !thermal->cpuAverageCelsius)
        return std::nullopt;
    return qText(Formatters::temperature(*thermal->cpuAverageCelsius, 0, language));
}

LoadFigures loadFigures(const std::optional<CPUSnapshot>& cpu, ResolvedLanguage language)
{
    // Before the first sample every figure reads as zero. The colour follows the same total as the
    // main text.
    const double total = cpu ? cpu->totalPercent : 0;
    return {percent(total, 1, language),
            pick(language, "Użytkownik ", "User ") + percent(cpu ? cpu->userPercent : 0, 1, language),
            QStringLiteral("System ") + percent(cpu ? cpu->systemPercent : 0, 1, language), Theme::heatColor(total)};
}

QString sortButtonText(CoreSortOrder order, ResolvedLanguage language)
{
    return pick(language, "Sortuj: ", "Sort: ") + qText(localizedTitle(order, language));
}

QString coreOrderTitle(ResolvedLanguage language) { return pick(language, "Kolejność rdzeni", "Core Order"); }

QString allTiersTitle(std::int64_t logicalCores, ResolvedLanguage language)
{
    return pick(language, "Wszystkie (", "All (") + QString::number(logicalCores) + QLatin1Char(')');
}

QString allTiersSubtitle(ResolvedLanguage language) { return pick(language, "Pełna topologia", "Full topology"); }

QString chartTitle(ResolvedLanguage language)
{
    return pick(language, "Całkowite wykorzystanie CPU (0–100%)", "Total CPU Utilization (0–100%)");
}

QString chartSubtitle(std::optional<std::size_t> frameCount, FlightTimeWindow window, std::size_t historyCount,
                      ResolvedLanguage language)
{
    // Zero frames count as no frames, so the subtitle falls back to the live history: with 45
    // points it reads "Last 45 real-time samples".
    if (frameCount && *frameCount > 0)
        return pick(language, "Okno ", "Window ") + qText(localizedTitle(window, language)) + QStringLiteral(" · ") +
               QString::number(*frameCount) +
               pick(language, " ramek (kliknij wykres, aby przypiąć migawkę)", " frames (click chart to pin snapshot)");
    return pick(language, "Okno ", "Last ") + QString::number(historyCount) +
           pick(language, " próbek w czasie rzeczywistym", " real-time samples");
}

QString readout(double load, std::optional<std::int64_t> timestampMs, ResolvedLanguage language)
{
    QString text = pick(language, "Obciążenie: ", "Load: ") + percent(load, 1, language);
    // Live history points are passed without a time, and the separator is then left out as well.
    if (timestampMs)
        text += QStringLiteral(" · ") + FlightSnapshotText::time(*timestampMs);
    return text;
}

// Current load and its parts come from the sample, average and peak from the series. A series of
// 10, 30 and 80 gives an average of 40 and a peak of 80.
InspectorStats inspectorStats(const CoreCPUSample& core, const std::vector<double>& series)
{
    InspectorStats stats;
    const double load = core.userPercent + core.systemPercent;
    stats.current = clampedLoad(load);
    stats.user = core.userPercent;
    stats.system = core.systemPercent;
    stats.idle = core.idlePercent;
    stats.samples = series.size();
    // An empty series skips both figures: the average would divide by zero and max_element would
    // return the end iterator, which must not be dereferenced.
    if (!series.empty()) {
        // The 0.0 start value makes the sum a double; a plain 0 would cut off the fraction at each
        // step.
        stats.average = std::accumulate(series.begin(), series.end(), 0.0) / static_cast<double>(series.size());
        stats.peak = *std::ranges::max_element(series);
    }
    // Takes the raw sum and not stats.current, as the tiles do, so a core has the same colour in
    // the inspector.
    stats.color = Theme::heatColor(load);
    return stats;
}

QString inspectorTitle(int coreId, ResolvedLanguage language)
{
    // In English the number stands in the middle of the title, so the languages differ in
    // structure and not just in a prefix.
    if (language == ResolvedLanguage::pl)
        return QStringLiteral("Inspektor rdzenia #") + QString::number(coreId);
    return QStringLiteral("Core #") + QString::number(coreId) + QStringLiteral(" Inspector");
}

QString inspectorSubtitle(const CoreTopologyEntry* topology, bool hasSuperTier, std::size_t samples,
                          ResolvedLanguage language)
{
    const QString count = QString::number(samples);
    // Tier and cluster are named when the core's topology is known; otherwise a general
    // description takes their place. Both forms end with the sample count.
    if (topology != nullptr)
        return coreTooltip(*topology, hasSuperTier, language) + QStringLiteral(" · ") +
               pick(language, "Ostatnie ", "Last ") + count + pick(language, " próbek", " samples");
    return pick(language, "Szczegółowy wykres i statystyki z ostatnich ", "Detailed chart and stats from the last ") +
           count + pick(language, " próbek", " samples");
}

std::array<Stat, 6> inspectorStatTexts(const InspectorStats& stats, ResolvedLanguage language)
{
    // Only the current load carries a colour that depends on its value; the other five use fixed
    // theme colours.
    return {{
        {pick(language, "Aktualnie", "Current"), percent(stats.current, 1, language), stats.color},
        {pick(language, "Użytkownik", "User"), percent(stats.user, 1, language), Theme::cpuUser()},
        {QStringLiteral("System"), percent(stats.system, 1, language), Theme::cpuSystem()},
        {pick(language, "Bezczynność", "Idle"), percent(stats.idle, 1, language), Theme::secondaryLabel()},
        {pick(language, "Średnia (60s)", "Average (60s)"), percent(stats.average, 1, language), Theme::primaryLabel()},
        {pick(language, "Szczyt (60s)", "Peak (60s)"), percent(stats.peak, 1, language), Theme::warningAmber()},
    }};
}

QString closeText(ResolvedLanguage language) { return pick(language, "Zamknij", "Close"); }

const std::vector<double>& coreSeries(const std::vector<std::vector<double>>& perCoreHistory, int coreId)
{
    // The function returns a reference, so the empty case needs an object that outlives the call.
    // Otherwise the result refers into perCoreHistory and is valid only as long as that series
    // stays in place.
    static const std::vector<double> none;
    // The core id doubles as the index into the history. Negative ids are refused before the cast
    // to an unsigned type.
    if (coreId < 0 || static_cast<std::size_t>(coreId) >= perCoreHistory.size())
        return none;
    return perCoreHistory[static_cast<std::size_t>(coreId)];
}

QString coreName(int coreId, ResolvedLanguage language) { return pick(language, "Rdzeń ", "Core ") + QString::number(coreId); }

QString gridTitle(std::size_t shown, ResolvedLanguage language)
{
    return pick(language, "Zajętość każdego rdzenia logicznego (", "Per-Core Logical Utilization (") +
           QString::number(shown) + QLatin1Char(')');
}

QString gridSubtitle(ResolvedLanguage language)
{
    return pick(language, "Kliknij wybrany rdzeń, aby otworzyć powiększony wykres i statystyki",
                "Click any core tile to open an enlarged chart and statistics");
}

QString heatTitle(ResolvedLanguage language) { return pick(language, "Heatmap rdzeni CPU", "CPU Core Heatmap"); }

QString heatSubtitle(ResolvedLanguage language)
{
    return pick(language, "Intensywność podświetlenia odpowiada aktualnemu obciążeniu",
                "Tile tint intensity reflects current core load");
}

QString barChartTitle(ResolvedLanguage language)
{
    return pick(language, "Rozkład obciążenia pomiędzy rdzeniami", "Load Distribution Across Cores");
}

QString barChartSubtitle(ResolvedLanguage language)
{
    return pick(language, "Łączna zajętość każdego rdzenia (%)", "Total utilization per core (%)");
}

// The parts are not clamped and are formatted separately, so they need not add up to the cell's
// value: 70 and 45 stand under a value of 100.
QString heatSplitLine(const CoreCPUSample& core, ResolvedLanguage language)
{
    return QStringLiteral("U ") + percent(core.userPercent, 0, language) + QStringLiteral(" · S ") +
           percent(core.systemPercent, 0, language);
}

namespace {

// Shared by both tile kinds. Without topology the badge and tooltip stay as they were. A standard
// core gets a tooltip but no badge, so badges mark just the tiers that differ from it.
void describeTopology(CoreTileGrid::Tile& tile, const CoreContext& context)
{
    if (context.topology == nullptr)
        return;
    if (context.topology->tier != CoreTier::standard)
        tile.badge = context.topology->tier;
    tile.tooltip = coreTooltip(*context.topology, context.hasSuperTier, context.language);
}

}

CoreTileGrid::Tile gridTile(const CoreCPUSample& core, const CoreContext& context, const std::vector<double>& series,
                            bool selected)
{
    const double load = core.userPercent + core.systemPercent;
    const double clamped = clampedLoad(load);
    CoreTileGrid::Tile tile;
    tile.coreId = core.id;
    tile.label = coreName(core.id, context.language);
    tile.value = percent(clamped, 1, context.language);
    tile.color = Theme::heatColor(load);
    // Selection outweighs load: a selected tile gets 0.16 even when idle. Otherwise the tint steps
    // up only above 45, so a load of exactly 45 still gets 0.02.
    tile.tintOpacity = selected ? 0.16 : (clamped > 45 ? 0.08 : 0.02);
    tile.selected = selected;
    // The clamped load keeps the bar within 0 to 1: 62.5 gives 0.625.
    tile.barFraction = clamped / 100;
    tile.spark = series;
    describeTopology(tile, context);
    return tile;
}

CoreTileGrid::Tile heatCell(const CoreCPUSample& core, const CoreContext& context)
{
    const double load = core.userPercent + core.systemPercent;
    const double clamped = clampedLoad(load);
    CoreTileGrid::Tile tile;
    tile.coreId = core.id;
    tile.label = coreName(core.id, context.language);
    tile.value = percent(clamped, 0, context.language);
    tile.color = Theme::heatColor(load);
    // The tint grows evenly with load from 0.06, so an idle cell stays visible, up to 0.38. A load
    // of 50 gives 0.16 + 0.06 = 0.22.
    tile.tintOpacity = std::min(clamped / 100 * 0.32, 0.32) + 0.06;
    tile.detail = heatSplitLine(core, context.language);
    describeTopology(tile, context);
    return tile;
}

// CPUMetricsSection puts entry i into tile i, three to a row, so the order here is the order on
// screen. Changing the number of entries means changing the array there too.
std::array<MetricTile, 9> metricTiles(const std::optional<CPUSnapshot>& cpu, std::int64_t processCount,
                                      std::int64_t threadCount, const HardwareInfo& hardware,
                                      ResolvedLanguage language)
{
    const auto decimal2 = [&](double value) { return qText(Formatters::decimal(value, 2, language)); };
    const auto bytes = [&](std::uint64_t value) { return qText(Formatters::bytes(value, language)); };
    const QString slash = QStringLiteral(" / ");
    // Without a snapshot the loads read 0 and idle reads 100, which keeps the figures consistent
    // with each other. An L2 size of zero is shown as a word, not as zero bytes.
    return {{
        {pick(language, "Wykorzystanie", "Utilization"), percent(cpu ? cpu->totalPercent : 0, 1, language)},
        {pick(language, "Czas użytkownika", "User Time"), percent(cpu ? cpu->userPercent : 0, 1, language)},
        {pick(language, "Czas systemu", "System Time"), percent(cpu ? cpu->systemPercent : 0, 1, language)},
        {pick(language, "Bezczynność", "Idle"), percent(cpu ? cpu->idlePercent : 100, 1, language)},
        {QStringLiteral("Load Avg (1/5/15m)"), decimal2(cpu ? cpu->loadAverageOne : 0) + slash +
                                                   decimal2(cpu ? cpu->loadAverageFive : 0) + slash +
                                                   decimal2(cpu ? cpu->loadAverageFifteen : 0)},
        {pick(language, "Procesy / Wątki", "Processes / Threads"),
         QString::number(processCount) + slash + QString::number(threadCount)},
        {pick(language, "Rdzenie fizyczne / log.", "Physical / Logical Cores"),
         QString::number(hardware.physicalCores) + slash + QString::number(hardware.logicalCores)},
        {pick(language, "Pamięć L1 (I / D)", "L1 Cache (I / D)"),
         bytes(hardware.l1InstructionCacheBytes) + slash + bytes(hardware.l1DataCacheBytes)},
        {pick(language, "Pamięć L2 Cache", "L2 Cache"),
         hardware.l2CacheBytes == 0 ? pick(language, "Zunifikowana", "Unified") : bytes(hardware.l2CacheBytes)},
    }};
}

QString metricsTitle(ResolvedLanguage language)
{
    return pick(language, "Parametry i topologia procesora", "CPU Metrics & Topology");
}

// The number is part of the text and matches the five rows CPUMetricsSection creates; change both
// together.
QString topProcessesTitle(ResolvedLanguage language) { return pick(language, "Top 5 procesów CPU", "Top 5 CPU Processes"); }

// Text and colour come from the same value, so switching the scale can change the colour of a
// process along with its figure.
ProcessFigure processFigure(const ProcessEntry& entry, bool normalizedScale, ResolvedLanguage language)
{
    const double value = normalizedScale ? entry.cpuPercentNormalized : entry.cpuPercentRaw;
    return {percent(value, 1, language), Theme::heatColor(value)};
}

}
