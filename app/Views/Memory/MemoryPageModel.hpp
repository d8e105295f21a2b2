#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/FlightFrame.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvantis {

// The chart's display mode.
enum class MemoryChartMode { total, breakdown };
inline constexpr std::array<MemoryChartMode, 2> allMemoryChartModes{MemoryChartMode::total, MemoryChartMode::breakdown};
// The Polish title.
std::string_view rawValue(MemoryChartMode mode);
std::string_view localizedTitle(MemoryChartMode mode, ResolvedLanguage language);
std::optional<MemoryChartMode> memoryChartModeFromRawValue(std::string_view raw);

// The memory page's figures and texts as pure functions of the store's published values.
namespace MemoryPageModel {

struct Header {
    QString title;
    QString badge;
    QString badgeToolTip;
    QColor level;
    QString subtitle;
    QString figure;
    QString detail;
};
Header header(const std::optional<MemorySnapshot>& memory, const HardwareInfo& hardware, bool isAppleHost,
              ResolvedLanguage language);

// The chart's scale in GiB: the machine's memory, at least 1.
double scale(std::uint64_t totalMemoryBytes);
QString chartTitle(ResolvedLanguage language);
QString liveSubtitle(std::size_t points, double scale, ResolvedLanguage language);
QString recordedSubtitle(FlightTimeWindow window, std::size_t frames, double scale, ResolvedLanguage language);
QString frameReadout(const FlightFrame& frame, double scale, ResolvedLanguage language);
QString historyReadout(const TelemetryHistoryPoint& point, ResolvedLanguage language);

struct Segment {
    QString name;
    std::uint64_t bytes = 0;
    QColor color;
};
QString compositionTitle(ResolvedLanguage language);
QString compositionSubtitle(ResolvedLanguage language);
// App, wired, compressed and cached memory, in that order; zeros without a snapshot.
std::array<Segment, 4> segments(const std::optional<MemorySnapshot>& memory, ResolvedLanguage language);
// The composition's total: the snapshot's, else the machine's.
std::uint64_t compositionTotal(const std::optional<MemorySnapshot>& memory, const HardwareInfo& hardware);
// Each segment's width on a bar of `width` points: its share of max(total, sum), at least 6 points
// above a share of 0.005, none at 0.
std::array<double, 4> segmentWidths(const std::array<std::uint64_t, 4>& bytes, std::uint64_t total, double width);
// The segments laid out in a track's inner width: 2 points between drawn segments, every segment
// clipped to the width, so a minimum never draws past the track. Empty segments get an empty rect.
std::array<std::pair<double, double>, 4> segmentSpans(const std::array<std::uint64_t, 4>& bytes, std::uint64_t total,
                                                      double innerWidth);
QString freeTitle(ResolvedLanguage language);
QString gigabytes(std::uint64_t bytes, ResolvedLanguage language);

struct Tile {
    QString title;
    QString value;
    QColor accent;
};
QString metricsTitle(ResolvedLanguage language);
std::array<Tile, 8> tiles(const std::optional<MemorySnapshot>& memory, ResolvedLanguage language);
QString topTitle(ResolvedLanguage language);
inline constexpr std::size_t topRowCount = 5;

}

}
