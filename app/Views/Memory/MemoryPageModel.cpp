/*
 * Turns memory snapshots, recorded frames and history points into the texts, colours and bar
 * geometry that the memory page shows. The functions keep no state and take the language as an
 * argument, so a caller gets fresh texts by calling again after a change. A missing snapshot is a
 * normal input and yields zeros or the machine's own total. The bar geometry has two steps: widths
 * come from each segment's share, then the spans place them with gaps and clip them to the track.
 */
#include "app/Views/Memory/MemoryPageModel.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/FlightChartSeries.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "core/Formatting/Formatters.hpp"

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

// The literals hold UTF-8 with Polish letters, hence fromUtf8. Every language other than pl gets
// the English text.
QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

QString s(const std::string& text) { return QString::fromStdString(text); }
// A string_view need not end in a null character, so the length is passed explicitly.
QString s(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Carries no unit; the subtitles append GB themselves within their translated endings.
QString wholeGigabytes(double scale) { return ChartAxes::wholeNumber(scale, ""); }

}

std::string_view rawValue(MemoryChartMode mode)
{
    return mode == MemoryChartMode::total ? "Łączne użycie" : "Podział warstwowy";
}

// Polish reuses the raw value, so rewording the Polish title also changes which strings
// memoryChartModeFromRawValue accepts.
std::string_view localizedTitle(MemoryChartMode mode, ResolvedLanguage language)
{
    if (language == ResolvedLanguage::pl)
        return rawValue(mode);
    return mode == MemoryChartMode::total ? "Total Used" : "Breakdown";
}

// Only an exact match with a raw value counts; the English titles and unknown strings give
// nullopt.
std::optional<MemoryChartMode> memoryChartModeFromRawValue(std::string_view raw)
{
    for (const MemoryChartMode mode : allMemoryChartModes)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

namespace MemoryPageModel {

// Without a snapshot the header describes an idle machine: the total comes from the hardware,
// nothing is used, everything is available and the pressure is normal. The badge text, its tooltip
// and its colour all follow from the same level, so they cannot disagree.
Header header(const std::optional<MemorySnapshot>& memory, const HardwareInfo& hardware, bool isAppleHost,
              ResolvedLanguage language)
{
    const std::uint64_t total = memory ? memory->totalBytes : hardware.totalMemoryBytes;
    const std::uint64_t used = memory ? memory->usedBytes : 0;
    const std::uint64_t available = memory ? memory->availableBytes : total;
    const double share = memory ? memory->usedPercent() : 0;
    const MemoryPressureLevel level = memory ? memory->pressure : MemoryPressureLevel::normal;
    Header result;
    result.title = pick(language, "Pamięć RAM", "Memory (RAM)");
    result.badge = pick(language, "Obciążenie pamięci: ", "Memory Load: ") + s(localizedTitle(level, language));
    result.badgeToolTip = s(explanation(level, language));
    result.level = Theme::pressureColor(level);
    result.subtitle = s(Formatters::gigabytes(total, 0, language)) +
                      (isAppleHost ? pick(language, " Pamięć zunifikowana", " Unified Memory")
                                   : pick(language, " Pamięć operacyjna RAM", " System RAM"));
    result.figure = s(Formatters::gigabytes(used, 1, language)) + QStringLiteral(" / ") +
                    s(Formatters::gigabytes(total, 0, language));
    result.detail = s(Formatters::percent(share, 1, language)) +
                    pick(language, " zajętości · Dostępna: ", " used · Available: ") +
                    s(Formatters::gigabytes(available, 1, language));
    return result;
}

// Divides by 2^30, so 17179869184 bytes give 16. The floor of 1 also covers an unknown size of 0
// and keeps frameReadout from dividing by zero when it is given this scale.
double scale(std::uint64_t totalMemoryBytes) { return std::max(static_cast<double>(totalMemoryBytes) / 1073741824.0, 1.0); }

QString chartTitle(ResolvedLanguage language)
{
    return pick(language, "Historia zużycia pamięci w czasie rzeczywistym", "Real-Time Memory Usage History");
}

QString liveSubtitle(std::size_t points, double scale, ResolvedLanguage language)
{
    return pick(language, "Ostatnie ", "Last ") + QString::number(points) + pick(language, " próbek (skala 0–", " samples (0–") +
           wholeGigabytes(scale) + pick(language, " GB)", " GB scale)");
}

QString recordedSubtitle(FlightTimeWindow window, std::size_t frames, double scale, ResolvedLanguage language)
{
    return pick(language, "Okno ", "Window ") + s(localizedTitle(window, language)) + QStringLiteral(" · ") +
           QString::number(frames) + pick(language, " ramek (skala 0–", " frames (0–") + wholeGigabytes(scale) +
           pick(language, " GB · kliknij wykres, aby przypiąć migawkę)", " GB · click chart to pin snapshot)");
}

// A frame stores megabytes, so the percentage is worked out against the chart's scale: 8192 MB is
// 8 GB, which on a scale of 16 is 50%. A frame above the scale, such as 20 GB on 16, reads 100%
// and not 125%.
QString frameReadout(const FlightFrame& frame, double scale, ResolvedLanguage language)
{
    const double gigabytes = frame.memUsedMB / 1024.0;
    const double share = std::min(gigabytes / scale * 100, 100.0);
    return pick(language, "Użyta: ", "Used: ") + s(Formatters::decimal(gigabytes, 2, language)) + QStringLiteral(" GB (") +
           s(Formatters::percent(share, 1, language)) + QStringLiteral(") · ") + FlightSnapshotText::time(frame.timestampMs);
}

// Unlike a frame, a history point brings its own percentage, so no scale is needed.
QString historyReadout(const TelemetryHistoryPoint& point, ResolvedLanguage language)
{
    return pick(language, "Użyta: ", "Used: ") + s(Formatters::decimal(point.memoryUsedGB, 2, language)) +
           QStringLiteral(" GB (") + s(Formatters::percent(point.memoryUsedPercent, 1, language)) + QStringLiteral(")");
}

QString compositionTitle(ResolvedLanguage language)
{
    return pick(language, "Kompozycja pamięci fizycznej", "Physical Memory Composition");
}

QString compositionSubtitle(ResolvedLanguage language)
{
    return pick(language, "Struktura alokacji pamięci fizycznej", "Allocation structure of physical memory");
}

// The bar and the legend both address these by index, so the order here is the order on screen.
std::array<Segment, 4> segments(const std::optional<MemorySnapshot>& memory, ResolvedLanguage language)
{
    return {{{pick(language, "Pamięć aplikacji", "App Memory"), memory ? memory->appMemoryBytes : 0, Theme::ramApp()},
             {pick(language, "Zablokowana (Wired)", "Wired Memory"), memory ? memory->wiredBytes : 0, Theme::ramWired()},
             {pick(language, "Skompresowana", "Compressed"), memory ? memory->compressedBytes : 0, Theme::ramCompressed()},
             {pick(language, "Cache plików", "Cached Files"), memory ? memory->cachedFilesBytes : 0, Theme::ramCached()}}};
}

std::uint64_t compositionTotal(const std::optional<MemorySnapshot>& memory, const HardwareInfo& hardware)
{
    return memory ? memory->totalBytes : hardware.totalMemoryBytes;
}

std::array<double, 4> segmentWidths(const std::array<std::uint64_t, 4>& bytes, std::uint64_t total, double width)
{
    double sum = 0;
    for (const std::uint64_t value : bytes)
        sum += static_cast<double>(value);
    // The larger of total and sum keeps the shares from adding up to more than 1: parts summing to
    // 20 against a total of 10 are shares of 20. The lower limit of 1 avoids dividing by zero when
    // everything is 0. Summing as double avoids 64-bit overflow.
    const double denominator = std::max(static_cast<double>(std::max<std::uint64_t>(total, 1)), sum);
    std::array<double, 4> widths{};
    if (!std::isfinite(width) || width <= 0)
        return widths;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const double fraction = static_cast<double>(bytes[i]) / denominator;
        // On a width of 400 a share of 0.006 would be 2.4 and is raised to 6, while a share of
        // 0.004 stays at 1.6. The raised widths can add up to more than the bar; segmentSpans
        // deals with that.
        widths[i] = fraction > 0.005 ? std::max(width * fraction, 6.0) : (fraction > 0 ? width * fraction : 0.0);
    }
    return widths;
}

// Takes the gaps off the width before sharing it out. For parts 50, 30, 0 and 20 of 100 on a width
// of 100, three are drawn with two gaps, leaving 96: the widths are 48, 28.8, 0 and 19.2, and the
// spans 0 to 48, 50 to 78.8, none, and 80.8 to 100.
std::array<std::pair<double, double>, 4> segmentSpans(const std::array<std::uint64_t, 4>& bytes, std::uint64_t total,
                                                      double innerWidth)
{
    std::array<std::pair<double, double>, 4> spans{};
    if (!std::isfinite(innerWidth) || innerWidth <= 0)
        return spans;
    const auto drawn = std::ranges::count_if(bytes, [](std::uint64_t value) { return value > 0; });
    // With nothing to draw, drawn - 1 would be -1; the limit at 0 prevents a negative gap.
    const double gaps = 2.0 * static_cast<double>(std::max<std::ptrdiff_t>(drawn - 1, 0));
    const std::array<double, 4> widths = segmentWidths(bytes, total, std::max(innerWidth - gaps, 0.0));
    double x = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        // An empty segment must not advance x, or its neighbours would be separated by a double
        // gap.
        if (widths[i] <= 0)
            continue;
        // Once x has passed the end, start and end both become innerWidth and the span is empty,
        // so when minimum widths overfill the track the last segments are the ones that lose
        // space.
        const double start = std::min(x, innerWidth);
        const double end = std::min(x + widths[i], innerWidth);
        spans[i] = {start, end};
        x = end + 2;
    }
    return spans;
}

QString freeTitle(ResolvedLanguage language) { return pick(language, "Całkowicie wolna", "Completely Free"); }

QString gigabytes(std::uint64_t bytes, ResolvedLanguage language) { return s(Formatters::gigabytes(bytes, 1, language)); }

QString metricsTitle(ResolvedLanguage language)
{
    return pick(language, "Szczegółowe wskaźniki pamięci", "Detailed Memory Metrics");
}

std::array<Tile, 8> tiles(const std::optional<MemorySnapshot>& memory, ResolvedLanguage language)
{
    // A default snapshot stands in for a missing one, so the tiles below need no checks of their
    // own. It must stay in scope as long as m, which refers to it or to the caller's snapshot
    // without a copy.
    const MemorySnapshot zero;
    const MemorySnapshot& m = memory ? *memory : zero;
    const auto gb = [language](std::uint64_t bytes) { return gigabytes(bytes, language); };
    return {{{pick(language, "W użyciu", "In Use"), gb(m.usedBytes), Theme::ramApp()},
             {pick(language, "Dostępna", "Available"), gb(m.availableBytes), Theme::liveGreen()},
             {pick(language, "Pamięć aplikacji", "App Memory"), gb(m.appMemoryBytes), Theme::ramApp()},
             {pick(language, "Zablokowana (Wired)", "Wired Memory"), gb(m.wiredBytes), Theme::ramWired()},
             {pick(language, "Skompresowana", "Compressed"), gb(m.compressedBytes), Theme::ramCompressed()},
             {pick(language, "Pamięć podręczna", "Cached Files"), gb(m.cachedFilesBytes), Theme::ramCached()},
             {pick(language, "Swap (użyty / limit)", "Swap (Used / Total)"),
              s(Formatters::bytes(m.swapUsedBytes, language)) + QStringLiteral(" / ") +
                  s(Formatters::bytes(m.swapTotalBytes, language)),
              Theme::warningAmber()},
             {pick(language, "Stronicowanie (In/Out)", "Paging (In/Out)"),
              QStringLiteral("+") + QString::number(m.pageinsDelta) + QStringLiteral(" / +") +
                  QString::number(m.pageoutsDelta),
              Theme::secondaryLabel()}}};
}

QString topTitle(ResolvedLanguage language) { return pick(language, "Top 5 procesów RAM", "Top 5 Memory Processes"); }

}

}
