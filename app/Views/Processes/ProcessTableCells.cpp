/*
 * Turns raw process figures into the text, bar fill, colour, width and alignment of a table cell
 * or heading. Wording of numbers is left to Formatters and the palette to Theme; the thresholds,
 * scales and fallbacks are decided here. No state is kept, so a result follows from the arguments
 * and the current theme. Both bar fills pass through one clamp, which lets callers hand in ratios
 * that are out of range or not finite.
 */
#include "app/Views/Processes/ProcessTableCells.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/Theme.hpp"
#include "core/Formatting/Formatters.hpp"

#include <algorithm>
#include <cmath>

namespace orvantis::ProcessTableCells {

namespace {

constexpr std::uint64_t busyDiskRate = 1'048'576;

double clamped(double ratio)
{
    // NaN and negative ratios, minus infinity included, give an empty bar, while plus infinity
    // gives a full one. std::min alone would let negatives through.
    if (!std::isfinite(ratio) || ratio < 0)
        return std::isinf(ratio) && ratio > 0 ? 1.0 : 0.0;
    return std::min(ratio, 1.0);
}

}

int fixedWidth(ProcessSortColumn column)
{
    switch (column) {
    case ProcessSortColumn::name:
        return 0;
    case ProcessSortColumn::pid:
        return 64;
    case ProcessSortColumn::status:
        return 82;
    case ProcessSortColumn::cpu:
        return 96;
    case ProcessSortColumn::memory:
        return 102;
    case ProcessSortColumn::diskIO:
        return 82;
    case ProcessSortColumn::energy:
        return 66;
    case ProcessSortColumn::threads:
        return 56;
    case ProcessSortColumn::user:
        return 88;
    }
    return 0;
}

Qt::Alignment headerAlignment(ProcessSortColumn column)
{
    switch (column) {
    case ProcessSortColumn::name:
    case ProcessSortColumn::status:
    case ProcessSortColumn::user:
        return Qt::AlignLeft | Qt::AlignVCenter;
    default:
        return Qt::AlignRight | Qt::AlignVCenter;
    }
}

Qt::Alignment cellAlignment(ProcessSortColumn column)
{
    // These two columns centre their cells although their headings are right-aligned, so the two
    // alignments must be asked for separately.
    if (column == ProcessSortColumn::cpu || column == ProcessSortColumn::memory)
        return Qt::AlignCenter;
    return headerAlignment(column);
}

double indentWidth(int depth)
{
    // Depth 2 indents by 36; depth 9 is held at 6 and gives 108, so deep trees don't push the name
    // out of its column. A negative depth gives 0.
    return std::clamp(depth, 0, maximumIndentDepth) * indentStep;
}

QString cpuText(double cpu, ResolvedLanguage language)
{
    return qText(Formatters::percent(cpu, 1, language));
}

double cpuRatio(double cpu, bool normalizedScale)
{
    // A figure of 50 fills half the bar on the normalized scale and a quarter on the raw one.
    return clamped(cpu / (normalizedScale ? 100.0 : 200.0));
}

QColor cpuColor(double cpu)
{
    return Theme::heatColor(cpu);
}

QString memoryText(std::uint64_t bytes, ResolvedLanguage language)
{
    return qText(Formatters::bytes(bytes, language));
}

double memoryRatio(std::uint64_t bytes, std::uint64_t totalMemoryBytes)
{
    // Raising the total to at least 8 before dividing keeps the divisor at 1 or more, even when
    // the total is still 0. On a 16 GiB host the bar is full at 2 GiB, so 1 GiB fills half.
    const std::uint64_t eighth = std::max<std::uint64_t>(totalMemoryBytes, 8) / 8;
    return clamped(static_cast<double>(bytes) / static_cast<double>(eighth));
}

QString diskText(std::uint64_t bytesPerSecond, ResolvedLanguage language)
{
    if (bytesPerSecond == 0)
        return QStringLiteral("—");
    return qText(Formatters::bytesPerSecond(static_cast<double>(bytesPerSecond), language));
}

bool diskIsBusy(std::uint64_t bytesPerSecond)
{
    // The comparison is strict: exactly 1,048,576 bytes per second is not yet busy.
    return bytesPerSecond > busyDiskRate;
}

QString energyText(double watts)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also shows the
    // dash.
    if (!(watts >= 0.05))
        return QStringLiteral("—");
    return qText(Formatters::decimal(watts, 1, ResolvedLanguage::en)) + QStringLiteral(" W");
}

bool energyIsHigh(double watts)
{
    return watts >= 2.0;
}

QString descendantBadge(int descendantCount)
{
    if (descendantCount < 1)
        return {};
    return QString::number(descendantCount) + QStringLiteral(" proc.");
}

StateMarker stateMarker(const ProcessEntry& entry, const std::set<std::int32_t>& frozenByOrvantis,
    const std::map<std::int32_t, ProcessPriorityTier>& priorityByPID)
{
    // Checked before the priority, so a frozen process in the eco tier shows the frozen marker.
    if (entry.status == ProcessStatus::stopped || frozenByOrvantis.contains(entry.pid))
        return StateMarker::frozen;
    if (const auto tier = priorityByPID.find(entry.pid); tier != priorityByPID.end() && tier->second == ProcessPriorityTier::eco)
        return StateMarker::eco;
    return StateMarker::none;
}

QString markerText(StateMarker marker, ResolvedLanguage language)
{
    switch (marker) {
    case StateMarker::frozen:
        return language == ResolvedLanguage::pl ? QStringLiteral("❄️ Zamrożony") : QStringLiteral("❄️ Frozen");
    case StateMarker::eco:
        return QStringLiteral("Eco");
    case StateMarker::none:
        break;
    }
    return {};
}

QColor markerColor(StateMarker marker)
{
    // The none marker also lands on the second colour, which has no effect on its text because
    // markerText returns an empty string for it.
    return marker == StateMarker::eco ? Theme::liveGreen() : Theme::cpuUser();
}

QColor statusColor(ProcessStatus status)
{
    switch (status) {
    case ProcessStatus::running:
        return Theme::liveGreen();
    case ProcessStatus::stopped:
        return Theme::warningAmber();
    case ProcessStatus::zombie:
        return Theme::criticalCoral();
    case ProcessStatus::idle:
        return Theme::withOpacity(Theme::secondaryLabel(), 0.6);
    case ProcessStatus::sleeping:
        break;
    }
    return Theme::secondaryLabel();
}

bool statusTitleIsTinted(ProcessStatus status)
{
    return status == ProcessStatus::running;
}

QString headerTitle(ProcessSortColumn column, ResolvedLanguage language)
{
    return qText(localizedTitle(column, language));
}

QString rowCountText(std::size_t rows, ResolvedLanguage language)
{
    return QString::number(rows) + (language == ResolvedLanguage::pl ? QStringLiteral(" wierszy") : QStringLiteral(" rows"));
}

}
