/*
 * Turns a host's profile, hardware figures and sensor snapshots into the finished, localized
 * strings of the system information page. The functions keep no state: the caller passes in the
 * language, the kind of host and even the current time, and gets back a text or a list of title
 * and value pairs ready to draw. Wording written here in two languages goes through one chooser,
 * while sizes, temperatures and uptime go to the shared formatters. A missing value usually
 * becomes a dash so that its tile keeps its place, whereas a missing part of a summary is dropped
 * together with its separator.
 */
#include "app/Views/SystemInfo/SystemInfoModel.hpp"

#include "app/Design/AppBrand.hpp"
#include "app/Views/Overview/OverviewModel.hpp"
#include "core/Formatting/Formatters.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvantis::SystemInfoModel {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

QString dash() { return QStringLiteral("—"); }

QString integer(std::int64_t value) { return QString::number(value); }

// Shared by the hero line, the section subtitle and the version tile, so the three show the same
// form: version "15.1" with build "24B83" gives "15.1 (24B83)".
QString osVersionAndBuild(const SystemProfile& profile)
{
    return q(profile.osVersion) + QStringLiteral(" (") + q(profile.osBuild) + QStringLiteral(")");
}

// Half away from zero, as the screen sizes are rounded.
std::int64_t roundedInteger(double value) { return static_cast<std::int64_t>(std::round(value)); }

}

// Polish is chosen only for `pl`; any other resolved language falls to the English text. Both
// literals are read as UTF-8, which the Polish letters need.
QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

QString platformWord(bool isAppleHost) { return isAppleHost ? QStringLiteral("macOS") : QStringLiteral("Linux"); }

QString heroSymbol(const SystemProfile& profile)
{
    // The battery record is the only sign of a laptop used here: a profile without one gets the
    // desktop symbol, whatever its product name says.
    return profile.battery ? QStringLiteral("laptopcomputer") : QStringLiteral("desktopcomputer");
}

QString memoryText(const HardwareInfo& hardware, bool isAppleHost, ResolvedLanguage language)
{
    // Each suffix starts with its own space, since nothing else separates it from the formatted
    // size.
    return q(Formatters::gigabytes(hardware.totalMemoryBytes, 0, language)) +
           (isAppleHost ? pick(language, " Pamięć zunifikowana", " Unified Memory")
                        : pick(language, " Pamięć RAM", " System RAM"));
}

QString heroSummary(const SystemProfile& profile, const HardwareInfo& hardware, bool isAppleHost,
                    ResolvedLanguage language)
{
    // The parts are collected first and joined last, so a profile without a product name starts at
    // the processor and leaves no stray separator in front.
    QStringList items;
    if (profile.productName)
        items << q(*profile.productName);
    items << q(hardware.cpuBrand) << memoryText(hardware, isAppleHost, language);
    return items.join(QStringLiteral(" · "));
}

QString heroSystemLine(const SystemProfile& profile, bool isAppleHost)
{
    // Only an Apple host gets a platform word in front. For other hosts the line starts directly
    // with the profile's version text.
    return (isAppleHost ? QStringLiteral("macOS ") : QString()) + osVersionAndBuild(profile) + QStringLiteral(" · ") +
           q(profile.kernelVersion);
}

QString refreshLabel(ResolvedLanguage language) { return pick(language, "Odśwież", "Refresh"); }

QString copyLabel(bool copied, ResolvedLanguage language)
{
    return copied ? pick(language, "Skopiowano", "Copied") : pick(language, "Kopiuj specyfikację", "Copy Specs");
}

// Works on a copy and replaces one character by one, so the length stays the same. The category
// tested includes tab, line feed and carriage return, so a multi-line text comes out as one line:
// "a\nb" becomes "a", U+FFFD, "b".
QString withoutControlCharacters(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    return result;
}

QString hardwareSummaryText(const SystemProfile& profile, const HardwareInfo& hardware, bool isAppleHost,
                          ResolvedLanguage language)
{
    // A remote host's texts end up in a terminal when pasted: no control character gets through.
    const auto clean = [](const std::string& text) { return withoutControlCharacters(q(text)); };
    // Kept in a variable because it is used twice: in the brackets of the model line, and as the
    // model itself when the profile has no product name. Without a product name, identifier "X1"
    // therefore gives "Model: X1 (X1)".
    const QString identifier = clean(profile.localizedModelIdentifier(language));
    QStringList lines;
    lines << QStringLiteral("Orvantis — ") + clean(profile.computerName);
    lines << QStringLiteral("Model: ") + (profile.productName ? clean(*profile.productName) : identifier) +
                 QStringLiteral(" (") + identifier + QStringLiteral(")");
    lines << pick(language, "Procesor", "Processor") + QStringLiteral(": ") + clean(hardware.cpuBrand) +
                 QStringLiteral(" (") + clean(hardware.topologySummary(language)) + QStringLiteral(")");
    // The size is formatted from a number, not taken from a text of the host, so it does not pass
    // through `clean`.
    lines << pick(language, "Pamięć RAM", "Memory") + QStringLiteral(": ") +
                 q(Formatters::gigabytes(hardware.totalMemoryBytes, 0, language));
    lines << platformWord(isAppleHost) + QStringLiteral(": ") + clean(profile.osVersion) + QStringLiteral(" (") +
                 clean(profile.osBuild) + QStringLiteral(") · ") + clean(profile.kernelVersion);
    // The graphics and storage lines exist only when the profile has those records; without them
    // the summary simply ends earlier, with no placeholder line.
    if (profile.gpu) {
        QString line = QStringLiteral("GPU: ") + clean(profile.gpu->name);
        // The core count is optional inside the record too. A GPU named "G" with 10 cores reads
        // "GPU: G (10 cores)", and without a count just "GPU: G".
        if (profile.gpu->coreCount)
            line += QStringLiteral(" (") + integer(*profile.gpu->coreCount) + QLatin1Char(' ') +
                    pick(language, "rdzeni", "cores") + QLatin1Char(')');
        lines << line;
    }
    if (profile.storage)
        lines << pick(language, "Dysk", "Storage") + QStringLiteral(": ") +
                     q(Formatters::bytes(profile.storage->usedBytes, language)) + QStringLiteral(" / ") +
                     q(Formatters::bytes(profile.storage->totalBytes, language));
    // Joining has to come after the cleaning of the single values: cleaning the joined text would
    // turn these line feeds into U+FFFD as well.
    return lines.join(QLatin1Char('\n'));
}

QString processorTitle(ResolvedLanguage language) { return pick(language, "Procesor i pamięć", "Processor & Memory"); }

// Seven tiles are fixed and an eighth follows only when the profile names a target type. The page
// size and target come from the profile, the other values from the hardware record.
std::vector<Tile> processorTiles(const HardwareInfo& hardware, const SystemProfile& profile, bool isAppleHost,
                                 ResolvedLanguage language)
{
    const auto bytes = [language](std::uint64_t value) { return q(Formatters::bytes(value, language)); };
    // An L2 size of 0 means there is no figure to show. An Apple host then reads "Unified" and
    // other hosts a dash, while a size above 0 is formatted on either platform.
    QString l2 = hardware.l2CacheBytes > 0 ? bytes(hardware.l2CacheBytes)
                 : isAppleHost            ? pick(language, "Zunifikowana", "Unified")
                                          : dash();
    // A named vector instead of a direct return, because the optional tile is appended below. `l2`
    // is moved from in this list and must not be read after it.
    std::vector<Tile> tiles{
        {pick(language, "Układ (SoC)", "Chip"), q(hardware.cpuBrand)},
        {pick(language, "Architektura", "Architecture"), q(hardware.architecture)},
        {pick(language, "Rdzenie fiz. / log.", "Physical / Logical"),
         integer(hardware.physicalCores) + QStringLiteral(" / ") + integer(hardware.logicalCores)},
        {pick(language, "Pamięć RAM", "Memory (RAM)"), q(Formatters::gigabytes(hardware.totalMemoryBytes, 0, language))},
        {pick(language, "Rozmiar strony", "Page Size"), bytes(profile.pageSizeBytes)},
        {pick(language, "Cache L1 (I / D)", "L1 Cache (I / D)"),
         bytes(hardware.l1InstructionCacheBytes) + QStringLiteral(" / ") + bytes(hardware.l1DataCacheBytes)},
        {pick(language, "Cache L2", "L2 Cache"), std::move(l2)},
    };
    if (profile.targetType)
        tiles.push_back({pick(language, "Platforma", "Board / Target"), q(*profile.targetType)});
    return tiles;
}

QString graphicsTitle(ResolvedLanguage language) { return pick(language, "Grafika i ekrany", "Graphics & Displays"); }

// The sources are tried in a fixed order: the GPU snapshot first, then the profile's record, then
// a generic text for the platform. A snapshot therefore names the GPU even when the profile has no
// record of one.
QString graphicsSubtitle(const SystemProfile& profile, const std::optional<GPUSnapshot>& gpu, bool isAppleHost,
                         ResolvedLanguage language)
{
    if (gpu)
        return q(gpu->modelName);
    if (profile.gpu)
        return q(profile.gpu->name);
    if (isAppleHost)
        return QStringLiteral("Apple GPU");
    return pick(language, "Brak wykrytego GPU", "No GPU detected");
}

std::vector<Tile> graphicsTiles(const SystemProfile& profile, const std::optional<GPUSnapshot>& gpu, bool isAppleHost,
                                ResolvedLanguage language)
{
    // The profile's record decides whether there are tiles at all, because the core count and the
    // ray tracing flag are read from it. A snapshot alone produces none.
    if (!profile.gpu)
        return {};
    const GPUInfo& record = *profile.gpu;
    // When there is a snapshot its figure is taken even if it is 0, and the record's figure is not
    // tried next. A snapshot with 0 thus shows a dash although the record may hold a size.
    const std::uint64_t workingSet = gpu ? gpu->recommendedMaxMemoryBytes : record.recommendedMaxWorkingSetBytes;
    return {
        {pick(language, "Układ GPU", "GPU"), gpu ? q(gpu->modelName) : q(record.name)},
        {pick(language, "Rdzenie GPU", "GPU Cores"), record.coreCount ? integer(*record.coreCount) : dash()},
        {isAppleHost ? pick(language, "Maks. alokacja Metal", "Metal Max Working Set")
                     : pick(language, "Całkowita pamięć VRAM", "Total VRAM"),
         workingSet > 0 ? q(Formatters::gigabytes(workingSet, 1, language)) : dash()},
        {QStringLiteral("Ray Tracing"),
         record.supportsRayTracing ? pick(language, "Sprzętowy", "Hardware") : pick(language, "Brak", "No")},
    };
}

QString displaysHeading(std::size_t count, ResolvedLanguage language)
{
    return pick(language, "Podłączone wyświetlacze (", "Connected Displays (") + QString::number(count) +
           QLatin1Char(')');
}

// Pixel sizes are rounded once, from the exact product of scale and points, and not from the
// rounded point sizes. A width of 1280.4 points at scale 2.5 gives 3201 px, where rounding first
// would give 3200. In the detail text the scale is cut to its whole part, so 2.5 reads "2x", while
// the pixel sizes use the full scale.
DisplayRow displayRow(const ScreenFacts& screen, int index, ResolvedLanguage language)
{
    const std::int64_t pointWidth = roundedInteger(screen.points.width());
    const std::int64_t pointHeight = roundedInteger(screen.points.height());
    const std::int64_t pixelWidth = roundedInteger(screen.scale * screen.points.width());
    const std::int64_t pixelHeight = roundedInteger(screen.scale * screen.points.height());
    DisplayRow row;
    // `index` counts from 0 and the fallback name from 1: an unnamed first screen becomes "Display
    // 1".
    row.name = screen.name.isEmpty() ? pick(language, "Ekran ", "Display ") + QString::number(index + 1) : screen.name;
    // The screens are this machine's: a high-density screen is HiDPI here.
    row.detail = pick(language, "Skala ", "Scale ") + QString::number(static_cast<std::int64_t>(std::trunc(screen.scale))) +
                 QStringLiteral("x HiDPI · ") + QString::number(roundedInteger(screen.refreshRate)) +
                 QStringLiteral(" Hz");
    row.pixels = QString::number(pixelWidth) + QStringLiteral(" × ") + QString::number(pixelHeight) +
                 QStringLiteral(" px");
    row.points = QString::number(pointWidth) + QStringLiteral(" × ") + QString::number(pointHeight) +
                 QStringLiteral(" pt");
    return row;
}

QString storageTitle(ResolvedLanguage language) { return pick(language, "Pamięć masowa", "Storage"); }

// The fallback is a fixed name for the platform's main volume, so the subtitle is never left blank
// for want of a storage record.
QString storageSubtitle(const SystemProfile& profile, bool isAppleHost)
{
    if (profile.storage)
        return q(profile.storage->name);
    return isAppleHost ? QStringLiteral("Macintosh HD") : QStringLiteral("Root (/)");
}

QString storageUnavailable(ResolvedLanguage language)
{
    return pick(language, "Brak danych o woluminie.", "Storage information unavailable.");
}

double storageFraction(const StorageVolumeInfo& storage)
{
    // Dividing by a total of 0 would give NaN or infinity, and 0/0 would pass through the clamp as
    // NaN into the bar and the percentage.
    if (storage.totalBytes == 0)
        return 0;
    // The casts come before the division, as whole-number division would give 0 for any volume
    // that is not full: 250 of 1000 bytes must give 0.25. The clamp holds the result at 1 when the
    // used figure exceeds the total.
    return std::clamp(static_cast<double>(storage.usedBytes) / static_cast<double>(storage.totalBytes), 0.0, 1.0);
}

// On a track of 200, half full gives 100, while one percent would give 2 and is raised to 8. The
// minimum also applies to an empty volume.
double storageFillWidth(const StorageVolumeInfo& storage, double width)
{
    return std::max(storageFraction(storage) * width, 8.0);
}

// The percentage comes from `storageFraction`, the same source as the bar's width, so text and bar
// follow one clamped value: 250 of 1000 bytes is passed on as 25. The byte figures are shown as
// they are, without the clamp.
std::vector<Tile> storageTiles(const StorageVolumeInfo& storage, ResolvedLanguage language)
{
    const auto bytes = [language](std::uint64_t value) { return q(Formatters::bytes(value, language)); };
    return {
        {pick(language, "Pojemność", "Total Capacity"), bytes(storage.totalBytes)},
        {pick(language, "Zajęte", "Used"), bytes(storage.usedBytes) + QStringLiteral(" (") +
                                               q(Formatters::percent(storageFraction(storage) * 100, 0, language)) +
                                               QLatin1Char(')')},
        {pick(language, "Dostępne", "Available"), bytes(storage.availableBytes)},
    };
}

QString systemTitle(ResolvedLanguage language) { return pick(language, "System i zasilanie", "System & Power"); }

QString systemSubtitle(const SystemProfile& profile, bool isAppleHost)
{
    return platformWord(isAppleHost) + QLatin1Char(' ') + osVersionAndBuild(profile);
}

QString systemSymbol(const SystemProfile& profile)
{
    return profile.battery ? QStringLiteral("battery.100percent.bolt") : QStringLiteral("bolt.fill");
}

// The time is a parameter instead of being read here, so the same inputs give the same uptime
// text. The thermal state is optional and is passed on as such; its wording for "none" is decided
// by the label function.
std::vector<Tile> systemTiles(const SystemProfile& profile, const HardwareInfo& hardware, Instant now,
                              std::optional<ThermalState> thermalState, bool isAppleHost, ResolvedLanguage language)
{
    return {
        {isAppleHost ? pick(language, "System macOS", "macOS Version") : pick(language, "System Linux", "Linux Version"),
         osVersionAndBuild(profile)},
        {pick(language, "Jądro", "Kernel"), q(profile.kernelVersion)},
        {pick(language, "Czas pracy", "Uptime"), q(Formatters::uptime(hardware.bootTime, now, language))},
        {pick(language, "Stan termiczny", "Thermal State"), thermalStateLabel(thermalState, language)},
    };
}

// The order of the tests matters: a battery that is both charging and plugged in reads "Charging".
// "AC Power" is left for one that is plugged in without charging, and "On Battery" for neither.
QString batteryStatusText(const BatteryInfo& battery, ResolvedLanguage language)
{
    if (battery.isCharging)
        return pick(language, "Ładowanie", "Charging");
    if (battery.isPluggedIn)
        return pick(language, "Zasilacz AC", "AC Power");
    return pick(language, "Praca na baterii", "On Battery");
}

// The charge is always shown, as in "80% · Charging". Cycle count and health are optional and turn
// into dashes one by one.
std::vector<Tile> batteryTiles(const BatteryInfo& battery, ResolvedLanguage language)
{
    return {
        {pick(language, "Bateria", "Battery"),
         integer(battery.percent) + QStringLiteral("% · ") + batteryStatusText(battery, language)},
        {pick(language, "Cykle ładowania", "Cycle Count"), battery.cycleCount ? integer(*battery.cycleCount) : dash()},
        {pick(language, "Kondycja baterii", "Battery Health"),
         battery.healthPercent ? integer(*battery.healthPercent) + QLatin1Char('%') : dash()},
    };
}

// Hands over to the overview page's wording, so both pages name a state alike, the missing state
// included. The tile, the sensor subtitle and the card's chip all come through here.
QString thermalStateLabel(std::optional<ThermalState> state, ResolvedLanguage language)
{
    return OverviewModel::thermalStateText(state, language);
}

QString sensorsTitle(ResolvedLanguage language)
{
    return pick(language, "Czujniki temperatur i chłodzenie", "Temperature Sensors & Cooling");
}

QString sensorsSubtitle(std::optional<ThermalState> state, ResolvedLanguage language)
{
    return pick(language, "Stan termiczny Linux: ", "Linux Thermal State: ") + thermalStateLabel(state, language);
}

// Returns four tiles in a fixed order even when both sources are missing; the values are then
// dashes.
std::vector<Tile> thermalSummaryTiles(const std::optional<ThermalSnapshot>& thermal,
                                      const std::optional<NVMeSMARTInfo>& smart, ResolvedLanguage language)
{
    // Takes the optional itself, so callers can hand over a missing reading without testing it
    // first.
    const auto degrees = [language](const std::optional<double>& value, int decimals) {
        return value ? q(Formatters::temperature(*value, decimals, language)) : dash();
    };
    // Starts as a dash and is replaced only when there is an average. A maximum without an average
    // is not shown, while an average of 54 and a maximum of 61 appear in that order around the
    // slash.
    QString cpu = dash();
    if (thermal && thermal->cpuAverageCelsius) {
        cpu = degrees(thermal->cpuAverageCelsius, 0) + QStringLiteral(" / ");
        if (thermal->cpuMaxCelsius)
            cpu += degrees(thermal->cpuMaxCelsius, 0);
    }
    // The SMART record's temperature wins over the thermal snapshot's. The snapshot is asked only
    // when there is no record at all, and with neither the value stays empty and becomes a dash.
    const std::optional<double> ssd = smart ? std::optional<double>(smart->temperatureCelsius)
                                      : thermal ? thermal->ssdCelsius
                                                : std::nullopt;
    return {
        {pick(language, "CPU (śr. / maks.)", "CPU (Avg / Max)"), cpu},
        {QStringLiteral("GPU"), degrees(thermal ? thermal->gpuAverageCelsius : std::nullopt, 1)},
        {QStringLiteral("SSD (NVMe)"), degrees(ssd, 1)},
        {pick(language, "Bateria", "Battery"), degrees(thermal ? thermal->batteryCelsius : std::nullopt, 1)},
    };
}

QString fanTitle(const FanReading& fan, ResolvedLanguage language)
{
    // Fan ids are shown counting from 1, so id 0 reads "Fan #1". Widening before the addition
    // keeps the largest `int` from overflowing.
    return pick(language, "Wentylator #", "Fan #") + QString::number(static_cast<std::int64_t>(fan.id) + 1);
}

QString fanSpeedText(double rpm)
{
    // NaN and infinities have to leave here: a NaN would fail both range tests below and reach the
    // cast, which is undefined for it.
    if (!std::isfinite(rpm))
        return dash();
    const double rounded = std::round(rpm);
    // 2^63 is the first double past the 64-bit range.
    constexpr double limit = 9223372036854775808.0;
    // Converting a double outside the 64-bit range is undefined, so the range is tested first. The
    // upper test includes the limit because 2^63 itself does not fit; the lower one is strict
    // because -2^63 does. A speed of 1199.6 gives "1200 RPM", and 1e19 gives 9223372036854775807.
    const std::int64_t value = rounded >= limit    ? std::numeric_limits<std::int64_t>::max()
                               : rounded < -limit ? std::numeric_limits<std::int64_t>::min()
                                                  : static_cast<std::int64_t>(rounded);
    return QString::number(value) + QStringLiteral(" RPM");
}

QString sensorTemperatureText(double celsius, ResolvedLanguage language)
{
    return q(Formatters::temperature(celsius, 1, language));
}

QString aboutTitle(ResolvedLanguage language) { return pick(language, "O aplikacji i autorze", "About & Developer"); }

QString creditLine() { return QStringLiteral("Ostrel — Orvantis Team"); }

QString wordmark() { return QStringLiteral("<Ostrel/>"); }

QString tagline() { return QStringLiteral("// quiet tools, honest numbers"); }

QString copyrightLine() { return QStringLiteral("© 2026 Ostrel"); }

QString versionBadge()
{
    return QStringLiteral("v") + AppBrand::appVersion() + QStringLiteral(" (") + AppBrand::buildNumber() +
           QLatin1Char(')');
}

std::vector<Tile> aboutTiles(ResolvedLanguage language)
{
    return {
        {pick(language, "Autor", "Author"), creditLine()},
        {pick(language, "Identyfikator", "Bundle ID"), QString::fromLatin1(AppBrand::bundleIdentifier)},
        {pick(language, "Licencja", "License"), pick(language, "Własnościowa", "Proprietary")},
        {pick(language, "Prawa autorskie", "Copyright"), copyrightLine()},
    };
}

// Only the host of the address is shown, behind a fixed scheme; a path or query in the configured
// URL does not appear.
QString websiteText() { return QStringLiteral("https://") + AppBrand::websiteURL().host(); }

QString distributionNote(ResolvedLanguage language)
{
    return pick(language, "Dystrybucja bezpośrednia · 100% lokalnie", "Direct distribution · 100% local");
}

}
