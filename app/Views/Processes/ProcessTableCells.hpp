#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ProcessHierarchy.hpp"
#include "core/Models/ProcessPriorityTier.hpp"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <map>
#include <set>

// What each cell of the process table shows, as pure functions of a row and the store's settings, so
// the delegate only paints and the tests read the texts and colours without a view.
namespace orvantis::ProcessTableCells {

// Fixed widths of the columns after the name, in column order from pid; the name takes the rest.
inline constexpr int columnSpacing = 10;
int fixedWidth(ProcessSortColumn column);
// The least the name column keeps, so a narrow table (the inspector open in a small window) scrolls
// sideways instead of hiding every name.
inline constexpr int minimumNameWidth = 240;
// Header and cell alignment of a column.
Qt::Alignment headerAlignment(ProcessSortColumn column);
Qt::Alignment cellAlignment(ProcessSortColumn column);

inline constexpr double indentStep = 18;
inline constexpr int maximumIndentDepth = 6;
double indentWidth(int depth);

QString cpuText(double cpu, ResolvedLanguage language);
// The bar's fill: the figure over 100 on the normalized scale, over 200 on the raw one, clamped to 0...1.
double cpuRatio(double cpu, bool normalizedScale);
QColor cpuColor(double cpu);

QString memoryText(std::uint64_t bytes, ResolvedLanguage language);
// Full at one eighth of the host's physical memory (at least one byte).
double memoryRatio(std::uint64_t bytes, std::uint64_t totalMemoryBytes);

QString diskText(std::uint64_t bytesPerSecond, ResolvedLanguage language);
bool diskIsBusy(std::uint64_t bytesPerSecond);

// One decimal with a full stop in both languages, as the inspector writes power; "—" below 0.05 W.
QString energyText(double watts);
bool energyIsHigh(double watts);

// "3 proc." for a row with descendants; empty without.
QString descendantBadge(int descendantCount);

enum class StateMarker { none, frozen, eco };
StateMarker stateMarker(const ProcessEntry& entry, const std::set<std::int32_t>& frozenByOrvantis,
    const std::map<std::int32_t, ProcessPriorityTier>& priorityByPID);
QString markerText(StateMarker marker, ResolvedLanguage language);
QColor markerColor(StateMarker marker);

QColor statusColor(ProcessStatus status);
// The title takes the status colour only while running.
bool statusTitleIsTinted(ProcessStatus status);

QString headerTitle(ProcessSortColumn column, ResolvedLanguage language);
QString rowCountText(std::size_t rows, ResolvedLanguage language);

}
