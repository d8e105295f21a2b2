#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/FlightFrame.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace orvantis {

// The disk page's texts, colours and figures as pure functions of the store's published values.
namespace DiskPageModel {

struct Badge {
    QString text;
    QColor color;
};

QString title(ResolvedLanguage language);
// 80 and up green, 50 to 79 amber, below 50 coral.
QColor healthColor(int healthPercent);
std::optional<Badge> healthBadge(const std::optional<NVMeSMARTInfo>& smart, ResolvedLanguage language);
// The SMART record's temperature whatever it says, else the thermal snapshot's SSD reading.
std::optional<double> temperature(const std::optional<NVMeSMARTInfo>& smart,
                                  const std::optional<ThermalSnapshot>& thermal);
// Only for a temperature above 5 °C.
std::optional<Badge> temperatureBadge(const std::optional<NVMeSMARTInfo>& smart,
                                      const std::optional<ThermalSnapshot>& thermal, ResolvedLanguage language);
// The drive's product name; without SMART the Apple fallback only on an Apple host, else "—".
QString productLine(const std::optional<NVMeSMARTInfo>& smart, bool isAppleHost);

// Rounded half away from zero; a rate that is not finite counts as 0.
QString iopsText(double operationsPerSecond);

// The header's two columns.
struct RateColumn {
    QString label;
    QString value;
    QString operations;
};
RateColumn readColumn(const std::optional<DiskIOSnapshot>& disk, ResolvedLanguage language);
RateColumn writeColumn(const std::optional<DiskIOSnapshot>& disk, ResolvedLanguage language);

// Throughput chart.
QString chartTitle(ResolvedLanguage language);
QString chartSubtitle(std::size_t frameCount, FlightTimeWindow window, ResolvedLanguage language);
// 100 and up as a whole number, below with one decimal, then " MB/s".
QString yLabel(double megabytesPerSecond, ResolvedLanguage language);
QString frameReadout(const FlightFrame& frame, const QString& timeOfDay, ResolvedLanguage language);
QString liveReadout(const TelemetryHistoryPoint& point, ResolvedLanguage language);
QString readLegend(ResolvedLanguage language);
QString writeLegend(ResolvedLanguage language);
QString windowLabel(FlightTimeWindow window);

// SSD health card.
QString smartTitle(ResolvedLanguage language);
QString smartSubtitle(const std::optional<NVMeSMARTInfo>& smart, ResolvedLanguage language);
QString smartUnavailable(ResolvedLanguage language);
QString lifespanLabel(ResolvedLanguage language);
QString refreshLabel(ResolvedLanguage language);
struct StatTile {
    QString label;
    QString value;
};
std::array<StatTile, 6> smartTiles(const NVMeSMARTInfo& smart, ResolvedLanguage language);

// Volumes card.
QString volumesTitle(bool isAppleHost, ResolvedLanguage language);
QString volumesSubtitle(const std::optional<DiskIOSnapshot>& disk, ResolvedLanguage language);
struct VolumeRow {
    QString name;
    QString mountPath;
    QString usage;
    double fraction = 0;
    QColor color;
    QString available;
    // Only when some space is purgeable.
    std::optional<QString> purgeable;
};
// 90 % and up coral, 75 % and up amber, else the CPU blue.
QColor usageColor(double usedPercent);
VolumeRow volumeRow(const VolumeInfo& volume, ResolvedLanguage language);

}

}
