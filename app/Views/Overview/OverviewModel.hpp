#pragma once

#include "app/State/NavSection.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "app/Views/Components/GlassKPIPill.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/SystemProfile.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvantis {

class TelemetryStore;

// The overview page's figures and texts as pure functions of the store's published values.
namespace OverviewModel {

// What the page reads of the store, by reference.
struct Facts {
    ResolvedLanguage language = ResolvedLanguage::en;
    const HardwareInfo& hardware;
    const SystemProfile& profile;
    bool isAppleHost = false;
    const std::optional<CPUSnapshot>& cpu;
    const std::optional<MemorySnapshot>& memory;
    const std::optional<GPUSnapshot>& gpu;
    const std::optional<DiskIOSnapshot>& disk;
    const std::optional<NetworkSnapshot>& network;
    const std::optional<ThermalSnapshot>& thermal;
    const std::optional<NVMeSMARTInfo>& smart;
    std::size_t listeningPortCount = 0;
    const std::vector<TelemetryHistoryPoint>& history;
    std::int64_t processCount = 0;
    std::int64_t threadCount = 0;
    std::int64_t appCount = 0;
    // This machine's thermal state; none when it cannot be known here.
    std::optional<ThermalState> localThermalState;
};

struct Pill {
    GlassKPIPill::Content content;
    // The page a click shows; none: the pill is not clickable.
    std::optional<NavSection> target;
};

inline constexpr std::size_t sparklinePoints = 30;

QString title(ResolvedLanguage language);
// CPU brand · topology · memory.
QString machineLine(const HardwareInfo& hardware, ResolvedLanguage language);
std::array<Pill, 4> kpiStrip(const Facts& facts);
std::array<Pill, 4> secondaryKpiStrip(const Facts& facts);

// "—" for a state that is not known.
QString thermalStateText(std::optional<ThermalState> state, ResolvedLanguage language);
QString pressureWord(MemoryPressureLevel pressure, ResolvedLanguage language);
// Clamped to 0…100; 0 without a snapshot or with a total of 0.
double usedMemoryPercent(const std::optional<MemorySnapshot>& memory);
QString gpuName(const Facts& facts);
QString temperatureText(const Facts& facts);
QString temperatureDetail(const Facts& facts);
// 100 − percentage used, clamped to 0…100.
int diskHealthPercent(const NVMeSMARTInfo& smart);
// The newest `sparklinePoints` values of a history field, oldest first.
std::vector<double> sparkline(const std::vector<TelemetryHistoryPoint>& history,
                              double TelemetryHistoryPoint::*field);

// Charts row and cores preview.
QString cpuChartSubtitle(std::size_t points, ResolvedLanguage language);
QString coresTitle(std::int64_t logicalCores, ResolvedLanguage language);
QString coresSubtitle(const HardwareInfo& hardware, ResolvedLanguage language);
CoreTileGrid::Tile coreTile(const CoreCPUSample& core, const HardwareInfo& hardware,
                            const std::vector<std::vector<double>>& perCoreHistory, ResolvedLanguage language);

// Top-process rows.
enum class TopMode { cpu, memory };
struct Badge {
    QString text;
    double ratio = 0;
    QColor color;
};
Badge topProcessBadge(const ProcessEntry& entry, TopMode mode, bool normalizedCPUScale,
                      std::uint64_t totalMemoryBytes, ResolvedLanguage language);
QString processDetail(const ProcessEntry& entry);

}

}
