#pragma once

#include "app/State/NavSection.hpp"
#include "app/Views/Components/GlassKPIPill.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/ProcessHierarchy.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvantis {

struct ProcessSamplePoint;

// The process page's figures and texts as pure functions of what the store publishes.
namespace ProcessPageModel {

// Key figures.
struct KpiFacts {
    ResolvedLanguage language = ResolvedLanguage::en;
    const HardwareInfo& hardware;
    const std::optional<CPUSnapshot>& cpu;
    const std::optional<MemorySnapshot>& memory;
    const std::vector<TelemetryHistoryPoint>& history;
    std::int64_t processCount = 0;
    std::int64_t threadCount = 0;
    std::int64_t appCount = 0;
};

struct Pill {
    GlassKPIPill::Content content;
    std::optional<NavSection> target;
};

inline constexpr std::size_t kpiSparkPoints = 24;
std::array<Pill, 3> kpiStrip(const KpiFacts& facts);

// Inspector sparklines: the scales that follow their own data.
double memoryScale(const std::vector<double>& series);
double diskScale(const std::vector<double>& series);
double cpuScale(bool normalized);

// "12.35 W": two decimals and a point in both languages; below 0.01 W or not a number, "0.00 W".
QString energyText(double watts);
// The parent's name and pid, or "PID " and the pid when the parent is not listed.
QString parentText(const ProcessEntry& entry, const std::vector<ProcessEntry>& processes);
// The ten detail cells (title, value), row by row.
std::array<std::pair<QString, QString>, 10> detailCells(ResolvedLanguage language, const ProcessEntry& entry,
                                                         const std::vector<ProcessEntry>& processes);

// At most five related processes, the largest memory first; equal ones keep their order.
inline constexpr std::size_t relatedLimit = 5;
std::vector<ProcessEntry> listedRelated(std::vector<ProcessEntry> related);
// The process and its descendants: the row's count, else its direct children.
std::int64_t groupCount(const std::optional<ProcessRowNode>& row, std::size_t childCount);

enum class FreezeButton { resume, protectedProcess, freeze };
// Stopped (by anyone) comes first, then protection.
FreezeButton freezeButton(const ProcessEntry& entry, bool frozenByUs, bool isProtected);

}

}
