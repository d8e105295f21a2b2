#pragma once

#include "app/Views/CPU/CPUPageTypes.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "core/Models/FlightFrame.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvantis {

// The CPU page's figures and texts as pure functions of the store's published values and the page state.
namespace CPUPageModel {

// The topology entries by core id (the first entry of an id wins), looked up once per hardware change:
// one lookup per tile per tick through the hardware's list is quadratic at 256 cores.
using TopologyIndex = std::unordered_map<std::int64_t, CoreTopologyEntry>;
TopologyIndex topologyIndex(const HardwareInfo& hardware);
const CoreTopologyEntry* find(const TopologyIndex& index, std::int64_t coreId);

// user + system limited to 0…100; a negative or not-a-number sum counts as 0.
double clampedLoad(const CoreCPUSample& core);
double clampedLoad(double load);

bool showsTierStrip(bool hasHeterogeneousCores, CPUMode mode);
// The tier filter in force: a single-tier host shows no strip to clear a filter chosen earlier, so
// the filter is kept but only applied while the strip can be shown.
std::optional<CoreTier> effectiveTierFilter(std::optional<CoreTier> filter, bool hasHeterogeneousCores);
// The cores the grid shows: filtered by tier (a core without an entry is dropped while a filter is
// set), then ordered. The heat map passes coreIndex to keep the snapshot order.
std::vector<CoreCPUSample> shownCores(const std::vector<CoreCPUSample>& cores, const TopologyIndex& topologies,
                                      std::optional<CoreTier> filter, CoreSortOrder order);
// Mean clamped load over the cores whose entry has `tier`; 0 when none has.
double tierAverage(const std::vector<CoreCPUSample>& cores, const TopologyIndex& topologies, CoreTier tier);

// Tier name · role [· Cluster n]. The tier name comes from the host and is made plain.
QString coreTooltip(const CoreTopologyEntry& entry, bool hasSuperTier, ResolvedLanguage language);

// Header.
QString pageTitle(ResolvedLanguage language);
QString brandLine(const HardwareInfo& hardware);
// The CPU average as a whole number of degrees; none without one.
std::optional<QString> temperatureText(const std::optional<ThermalSnapshot>& thermal, ResolvedLanguage language);
struct LoadFigures {
    QString total;
    QString user;
    QString system;
    QColor totalColor;
};
LoadFigures loadFigures(const std::optional<CPUSnapshot>& cpu, ResolvedLanguage language);

// Controls and tier strip.
QString sortButtonText(CoreSortOrder order, ResolvedLanguage language);
QString coreOrderTitle(ResolvedLanguage language);
QString allTiersTitle(std::int64_t logicalCores, ResolvedLanguage language);
QString allTiersSubtitle(ResolvedLanguage language);

// Overall chart.
QString chartTitle(ResolvedLanguage language);
// With frames: the window and the frame count; without: the live history's count.
QString chartSubtitle(std::optional<std::size_t> frameCount, FlightTimeWindow window, std::size_t historyCount,
                      ResolvedLanguage language);
QString readout(double load, std::optional<std::int64_t> timestampMs, ResolvedLanguage language);

// Inspector.
struct InspectorStats {
    double current = 0;
    double user = 0;
    double system = 0;
    double idle = 0;
    double average = 0;
    double peak = 0;
    std::size_t samples = 0;
    QColor color;
};
InspectorStats inspectorStats(const CoreCPUSample& core, const std::vector<double>& series);
QString inspectorTitle(int coreId, ResolvedLanguage language);
QString inspectorSubtitle(const CoreTopologyEntry* topology, bool hasSuperTier, std::size_t samples,
                          ResolvedLanguage language);
struct Stat {
    QString title;
    QString value;
    QColor color;
};
std::array<Stat, 6> inspectorStatTexts(const InspectorStats& stats, ResolvedLanguage language);
QString closeText(ResolvedLanguage language);

// Grid and heat map.
const std::vector<double>& coreSeries(const std::vector<std::vector<double>>& perCoreHistory, int coreId);
QString coreName(int coreId, ResolvedLanguage language);
QString gridTitle(std::size_t shown, ResolvedLanguage language);
QString gridSubtitle(ResolvedLanguage language);
QString heatTitle(ResolvedLanguage language);
QString heatSubtitle(ResolvedLanguage language);
QString barChartTitle(ResolvedLanguage language);
QString barChartSubtitle(ResolvedLanguage language);
QString heatSplitLine(const CoreCPUSample& core, ResolvedLanguage language);
// What one tile or heat cell shows; `topology` only on a host with more than one tier.
struct CoreContext {
    const CoreTopologyEntry* topology = nullptr;
    bool hasSuperTier = false;
    ResolvedLanguage language = ResolvedLanguage::en;
};
CoreTileGrid::Tile gridTile(const CoreCPUSample& core, const CoreContext& context, const std::vector<double>& series,
                            bool selected);
CoreTileGrid::Tile heatCell(const CoreCPUSample& core, const CoreContext& context);

// Metrics and top processes.
struct MetricTile {
    QString title;
    QString value;
};
std::array<MetricTile, 9> metricTiles(const std::optional<CPUSnapshot>& cpu, std::int64_t processCount,
                                      std::int64_t threadCount, const HardwareInfo& hardware,
                                      ResolvedLanguage language);
QString metricsTitle(ResolvedLanguage language);
QString topProcessesTitle(ResolvedLanguage language);
struct ProcessFigure {
    QString text;
    QColor color;
};
ProcessFigure processFigure(const ProcessEntry& entry, bool normalizedScale, ResolvedLanguage language);

}

}
