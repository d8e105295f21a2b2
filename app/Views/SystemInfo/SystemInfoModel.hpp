#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/HardwareInfo.hpp"
#include "core/Models/Instant.hpp"
#include "core/Models/SystemProfile.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis {

// The system information page's texts and figures as pure functions of the store's values. "Apple host"
// is the store's isAppleHost(): only a remote host whose profile says macOS.
namespace SystemInfoModel {

struct Tile {
    QString title;
    QString value;
    bool operator==(const Tile&) const = default;
};

inline constexpr std::size_t maxSensorTiles = 24;

QString pick(ResolvedLanguage language, const char* polish, const char* english);
// The platform word of the shown host's texts: "macOS" for an Apple host, else "Linux".
QString platformWord(bool isAppleHost);

// Hero header.
QString heroSymbol(const SystemProfile& profile);
QString memoryText(const HardwareInfo& hardware, bool isAppleHost, ResolvedLanguage language);
QString heroSummary(const SystemProfile& profile, const HardwareInfo& hardware, bool isAppleHost,
                    ResolvedLanguage language);
QString heroSystemLine(const SystemProfile& profile, bool isAppleHost);
QString refreshLabel(ResolvedLanguage language);
QString copyLabel(bool copied, ResolvedLanguage language);

// The copied hardware summary: profile texts with C0/C1 control characters as U+FFFD, lines joined by "\n".
QString hardwareSummaryText(const SystemProfile& profile, const HardwareInfo& hardware, bool isAppleHost,
                          ResolvedLanguage language);
QString withoutControlCharacters(const QString& text);

// Processor and memory; graphics and displays.
QString processorTitle(ResolvedLanguage language);
std::vector<Tile> processorTiles(const HardwareInfo& hardware, const SystemProfile& profile, bool isAppleHost,
                                 ResolvedLanguage language);
QString graphicsTitle(ResolvedLanguage language);
QString graphicsSubtitle(const SystemProfile& profile, const std::optional<GPUSnapshot>& gpu, bool isAppleHost,
                         ResolvedLanguage language);
// Empty without a GPU record.
std::vector<Tile> graphicsTiles(const SystemProfile& profile, const std::optional<GPUSnapshot>& gpu, bool isAppleHost,
                                ResolvedLanguage language);
QString displaysHeading(std::size_t count, ResolvedLanguage language);

// One screen of this machine: its name (empty when it has none), scale, size in points and refresh rate.
struct ScreenFacts {
    QString name;
    double scale = 1;
    QSizeF points;
    double refreshRate = 0;
};
struct DisplayRow {
    QString name;
    QString detail;
    QString pixels;
    QString points;
    bool operator==(const DisplayRow&) const = default;
};
DisplayRow displayRow(const ScreenFacts& screen, int index, ResolvedLanguage language);

// Storage, system and power.
QString storageTitle(ResolvedLanguage language);
QString storageSubtitle(const SystemProfile& profile, bool isAppleHost);
QString storageUnavailable(ResolvedLanguage language);
// used / total clamped to 0…1; 0 with a total of 0.
double storageFraction(const StorageVolumeInfo& storage);
// The fill's width on a track of `width`: never narrower than 8.
double storageFillWidth(const StorageVolumeInfo& storage, double width);
std::vector<Tile> storageTiles(const StorageVolumeInfo& storage, ResolvedLanguage language);
QString systemTitle(ResolvedLanguage language);
QString systemSubtitle(const SystemProfile& profile, bool isAppleHost);
QString systemSymbol(const SystemProfile& profile);
// `thermalState` is this machine's (none when it cannot be known here).
std::vector<Tile> systemTiles(const SystemProfile& profile, const HardwareInfo& hardware, Instant now,
                              std::optional<ThermalState> thermalState, bool isAppleHost, ResolvedLanguage language);
QString batteryStatusText(const BatteryInfo& battery, ResolvedLanguage language);
std::vector<Tile> batteryTiles(const BatteryInfo& battery, ResolvedLanguage language);

// Sensors and fans.
QString thermalStateLabel(std::optional<ThermalState> state, ResolvedLanguage language);
QString sensorsTitle(ResolvedLanguage language);
// The thermal state is this machine's, so its platform word is always this machine's.
QString sensorsSubtitle(std::optional<ThermalState> state, ResolvedLanguage language);
std::vector<Tile> thermalSummaryTiles(const std::optional<ThermalSnapshot>& thermal,
                                      const std::optional<NVMeSMARTInfo>& smart, ResolvedLanguage language);
QString fanTitle(const FanReading& fan, ResolvedLanguage language);
// "—" for a speed that is not finite; clamped to the 64-bit range.
QString fanSpeedText(double rpm);
QString sensorTemperatureText(double celsius, ResolvedLanguage language);

// About.
QString aboutTitle(ResolvedLanguage language);
QString creditLine();
QString wordmark();
QString tagline();
QString copyrightLine();
QString versionBadge();
std::vector<Tile> aboutTiles(ResolvedLanguage language);
QString websiteText();
QString distributionNote(ResolvedLanguage language);

}

}
