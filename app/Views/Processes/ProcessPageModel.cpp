/*
 * Turns the store's process, CPU, memory and history values into the texts, figures and choices of
 * the process page. No state is kept between calls: the facts and, where it matters, the language
 * come in as arguments, and results go back by value. kpiStrip fills the three pills and cuts the
 * sparklines of the first two out of the history. detailCells combines parentText and energyText
 * with formatted counters, while the scale functions, listedRelated, groupCount and freezeButton
 * each settle one question for the page independently.
 */
#include "app/Views/Processes/ProcessPageModel.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Theme.hpp"
#include "core/Formatting/Formatters.hpp"

#include <algorithm>
#include <cmath>

namespace orvantis::ProcessPageModel {

namespace {

// Both wordings are given at the call, so a text cannot exist in one language alone; anything
// other than pl reads the English one.
QString pick(ResolvedLanguage language, std::string_view polish, std::string_view english)
{
    return qText(language == ResolvedLanguage::pl ? polish : english);
}

QString percent(double value, ResolvedLanguage language)
{
    return qText(Formatters::percent(value, 1, language));
}

// Copies the field named by the member pointer out of the last points, in their stored order.
// Taking the minimum keeps the start iterator inside the vector: 30 points start at index 6, 10
// points at index 0, and an empty history gives an empty series.
std::vector<double> lastPoints(const std::vector<TelemetryHistoryPoint>& history, double TelemetryHistoryPoint::*field)
{
    const std::size_t count = std::min(history.size(), kpiSparkPoints);
    std::vector<double> values;
    values.reserve(count);
    for (auto it = history.end() - static_cast<std::ptrdiff_t>(count); it != history.end(); ++it)
        values.push_back((*it).*field);
    return values;
}

// std::ranges::max must not be called on an empty range, so the caller supplies the value for that
// case.
double peak(const std::vector<double>& series, double empty)
{
    return series.empty() ? empty : std::ranges::max(series);
}

}

std::array<Pill, 3> kpiStrip(const KpiFacts& facts)
{
    const ResolvedLanguage language = facts.language;
    // Without a snapshot the default-constructed one supplies the figures, so the pill is still
    // filled.
    const CPUSnapshot cpu = facts.cpu.value_or(CPUSnapshot{});
    std::array<Pill, 3> pills;
    pills[0].content = {pick(language, "CPU ogółem", "Total CPU"), percent(cpu.totalPercent, language),
                        QStringLiteral("User ") + percent(cpu.userPercent, language) + QStringLiteral(" · Sys ")
                            + percent(cpu.systemPercent, language),
                        QStringLiteral("cpu"), Theme::cpuUser(), lastPoints(facts.history, &TelemetryHistoryPoint::cpuTotal),
                        100};
    pills[0].target = NavSection::cpu;

    const std::uint64_t used = facts.memory ? facts.memory->usedBytes : 0;
    // The total falls back to the hardware's figure, so the pill can show the machine's memory
    // while used and percent stay at 0 for lack of a snapshot.
    const std::uint64_t total = facts.memory ? facts.memory->totalBytes : facts.hardware.totalMemoryBytes;
    const double usedPercent = facts.memory ? facts.memory->usedPercent() : 0;
    pills[1].content = {pick(language, "Pamięć RAM", "Memory (RAM)"), qText(Formatters::gigabytes(used, 1, language)),
                        pick(language, "z ", "of ") + qText(Formatters::gigabytes(total, 0, language)) + QStringLiteral(" (")
                            + percent(usedPercent, language) + QStringLiteral(")"),
                        QStringLiteral("memorychip"), Theme::ramApp(),
                        lastPoints(facts.history, &TelemetryHistoryPoint::memoryUsedPercent), 100};
    pills[1].target = NavSection::memory;

    // This pill carries no series, and its target stays empty.
    pills[2].content = {pick(language, "Aktywne zadania", "Active Tasks"), QString::number(facts.processCount),
                        QString::number(facts.threadCount) + pick(language, " wątków · ", " threads · ")
                            + QString::number(facts.appCount) + pick(language, " aplikacji", " apps"),
                        QStringLiteral("square.stack.3d.up"), Theme::liveGreen(), std::nullopt, 100};
    return pills;
}

// Leaves a quarter of headroom over the peak, but never goes below 10: a peak of 40 gives 50, a
// peak of 4 would give 5 and is raised to 10. An empty series counts as a peak of 10 and gives
// 12.5.
double memoryScale(const std::vector<double>& series)
{
    return std::max(1.25 * peak(series, 10), 10.0);
}

// Same rule with a floor of 1, which also keeps an all-zero series from giving a scale of zero.
double diskScale(const std::vector<double>& series)
{
    return std::max(1.25 * peak(series, 1), 1.0);
}

// Depends on the display mode alone, not on the series, unlike the two scales above.
double cpuScale(bool normalized)
{
    return normalized ? 100 : 400;
}

// Negative values take the fixed text as well. English is passed whatever the page's language,
// which is what keeps the decimal point.
QString energyText(double watts)
{
    // NaN fails the comparison and takes the fixed text.
    if (!(watts >= 0.01))
        return QStringLiteral("0.00 W");
    return qText(Formatters::decimal(watts, 2, ResolvedLanguage::en)) + QStringLiteral(" W");
}

QString parentText(const ProcessEntry& entry, const std::vector<ProcessEntry>& processes)
{
    // Looks for the entry whose pid equals this ppid; the search is linear and the first match
    // wins.
    const auto parent = std::ranges::find(processes, entry.ppid, &ProcessEntry::pid);
    if (parent == processes.end())
        return QStringLiteral("PID ") + QString::number(entry.ppid);
    return OutsideText::plain(parent->name) + QStringLiteral(" (") + QString::number(entry.ppid) + QLatin1Char(')');
}

// The position in the array is the cell's place on the page. The size is fixed at ten: an eleventh
// pair would not compile, but a missing one would silently leave an empty cell at the end.
std::array<std::pair<QString, QString>, 10> detailCells(ResolvedLanguage language, const ProcessEntry& entry,
                                                         const std::vector<ProcessEntry>& processes)
{
    const auto bytes = [&](std::uint64_t value) { return qText(Formatters::bytes(value, language)); };
    const auto rate = [&](std::uint64_t value) {
        return qText(Formatters::bytesPerSecond(static_cast<double>(value), language));
    };
    return {{
        {pick(language, "Wątki", "Threads"), QString::number(entry.threadCount)},
        {pick(language, "Użytkownik", "User"), OutsideText::plain(entry.userName)},
        {pick(language, "Pamięć wirtualna", "Virtual Memory"), bytes(entry.virtualMemoryBytes)},
        {pick(language, "Proces nadrzędny", "Parent Process"), parentText(entry, processes)},
        {pick(language, "Czas CPU (User)", "CPU Time (User)"), qText(Formatters::duration(entry.cpuUserSeconds, language))},
        {pick(language, "Czas CPU (System)", "CPU Time (System)"),
         qText(Formatters::duration(entry.cpuSystemSeconds, language))},
        {pick(language, "Odczyt z dysku", "Disk Read"), bytes(entry.diskReadBytes)},
        {pick(language, "Zapis na dysk", "Disk Write"), bytes(entry.diskWriteBytes)},
        {pick(language, "Energia (szac.)", "Energy (est.)"), energyText(entry.powerWattsEstimate)},
        {pick(language, "Dysk R / W (live)", "Disk R / W (live)"),
         rate(entry.diskReadBytesPerSec) + QStringLiteral(" / ") + rate(entry.diskWriteBytesPerSec)},
    }};
}

// The list is taken by value, so sorting and cutting leave the caller's own vector alone.
std::vector<ProcessEntry> listedRelated(std::vector<ProcessEntry> related)
{
    std::ranges::stable_sort(related, std::greater<>{}, &ProcessEntry::memoryBytes);
    // The check matters because resize also grows: three related processes would otherwise be
    // padded with two default entries.
    if (related.size() > relatedLimit)
        related.resize(relatedLimit);
    return related;
}

// The added one is the process itself: a row with 4 descendants gives 5. Without a row, 2 direct
// children give 3, and deeper descendants are not counted.
std::int64_t groupCount(const std::optional<ProcessRowNode>& row, std::size_t childCount)
{
    return (row ? row->descendantCount : static_cast<std::int64_t>(childCount)) + 1;
}

// Testing for resume first means a protected process that is already stopped can still be resumed.
// frozenByUs counts even when the entry's status does not say stopped.
FreezeButton freezeButton(const ProcessEntry& entry, bool frozenByUs, bool isProtected)
{
    if (entry.status == ProcessStatus::stopped || frozenByUs)
        return FreezeButton::resume;
    return isProtected ? FreezeButton::protectedProcess : FreezeButton::freeze;
}

}
