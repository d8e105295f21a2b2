/*
 * Turns the store's disk, SMART, thermal and volume values into the finished texts, colours and
 * fractions that the disk page shows. The functions keep no state: each result follows from the
 * arguments, so a caller asks again after a change of data or language. Small local helpers choose
 * the language and convert strings, while number formatting is mostly left to Formatters. Missing
 * data is answered in one of three ways: no badge, a dash or other fallback text, or a rate of 0.
 */
#include "app/Views/Disk/DiskPageModel.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/Theme.hpp"
#include "core/Formatting/Formatters.hpp"

#include <cmath>
#include <string>

namespace orvantis::DiskPageModel {

namespace {

// Converts the core formatters' std::string, reading its bytes as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Polish is the only special case; any other language gets the English text. The literals hold
// letters outside ASCII, so they are decoded as UTF-8.
QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

QString whole(std::uint64_t value) { return QString::number(value); }

// Shared by the read and write columns, so both format their rates alike.
RateColumn column(double bytesPerSecond, double operations, QString label, ResolvedLanguage language)
{
    return {std::move(label), q(Formatters::bytesPerSecond(bytesPerSecond, language)), iopsText(operations)};
}

}

QString title(ResolvedLanguage language) { return pick(language, "Dysk i kondycja SSD", "Disk & SSD Health"); }

QColor healthColor(int healthPercent)
{
    // Tested from the highest limit down, so the first match decides: 80 is green, 79 amber, 49
    // coral.
    if (healthPercent >= 80)
        return Theme::liveGreen();
    if (healthPercent >= 50)
        return Theme::warningAmber();
    return Theme::criticalCoral();
}

std::optional<Badge> healthBadge(const std::optional<NVMeSMARTInfo>& smart, ResolvedLanguage language)
{
    // No record means no badge, which the header takes as a signal to hide it. With 87 percent
    // left the English text is "Health 87%", in green.
    if (!smart)
        return std::nullopt;
    const int percent = smart->healthRemainingPercent();
    return Badge{pick(language, "Żywotność ", "Health ") + QString::number(percent) + QLatin1Char('%'),
                 healthColor(percent)};
}

std::optional<double> temperature(const std::optional<NVMeSMARTInfo>& smart,
                                  const std::optional<ThermalSnapshot>& thermal)
{
    // A SMART record wins outright; the thermal snapshot is consulted only when there is no
    // record.
    if (smart)
        return smart->temperatureCelsius;
    if (thermal)
        return thermal->ssdCelsius;
    return std::nullopt;
}

std::optional<Badge> temperatureBadge(const std::optional<NVMeSMARTInfo>& smart,
                                      const std::optional<ThermalSnapshot>& thermal, ResolvedLanguage language)
{
    const std::optional<double> celsius = temperature(smart, thermal);
    // The negated comparison also catches NaN, which a plain <= 5 would let through. Exactly 5
    // gives no badge.
    if (!celsius || !(*celsius > 5))
        return std::nullopt;
    return Badge{q(Formatters::temperature(*celsius, 0, language)), Theme::thermalColor(*celsius)};
}

QString productLine(const std::optional<NVMeSMARTInfo>& smart, bool isAppleHost)
{
    // The name is reported by the drive, so it goes through OutsideText before it is shown.
    if (smart)
        return OutsideText::plain(smart->productName);
    // No Apple storage to name on a Linux machine.
    return isAppleHost ? QStringLiteral("Apple NVMe / APFS Storage") : QStringLiteral("—");
}

QString iopsText(double operationsPerSecond)
{
    // Checked before the cast below, because converting NaN or infinity to an integer is
    // undefined. 1234.5 becomes 1235.
    const double rounded = std::isfinite(operationsPerSecond) ? std::round(operationsPerSecond) : 0;
    // The integer form prints all digits; QString::number on a double would show 1234567 as
    // 1.23457e+06.
    return QString::number(static_cast<long long>(rounded)) + QStringLiteral(" IOPS");
}

RateColumn readColumn(const std::optional<DiskIOSnapshot>& disk, ResolvedLanguage language)
{
    // A missing snapshot counts as zero for both figures, so the column is always complete.
    return column(disk ? disk->readBytesPerSec : 0, disk ? disk->readIOPS : 0, readLegend(language), language);
}

RateColumn writeColumn(const std::optional<DiskIOSnapshot>& disk, ResolvedLanguage language)
{
    return column(disk ? disk->writeBytesPerSec : 0, disk ? disk->writeIOPS : 0, writeLegend(language), language);
}

QString chartTitle(ResolvedLanguage language)
{
    return pick(language, "Przepustowość dysku (MB/s)", "Disk Throughput (MB/s)");
}

QString chartSubtitle(std::size_t frameCount, FlightTimeWindow window, ResolvedLanguage language)
{
    // With no frames there is no window to describe and nothing to pin, so the subtitle explains
    // the chart instead.
    if (frameCount == 0)
        return pick(language, "Równoległy odczyt i zapis blokowy", "Live block read and write transfer rates");
    return pick(language, "Okno ", "Window ") + windowLabel(window) + QStringLiteral(" · ") +
           QString::number(frameCount) +
           pick(language, " ramek (kliknij wykres, aby przypiąć migawkę)", " frames (click chart to pin snapshot)");
}

QString yLabel(double megabytesPerSecond, ResolvedLanguage language)
{
    // The limit is tested before rounding, so 99.7 keeps its decimal while 250.4 becomes "250
    // MB/s".
    if (megabytesPerSecond >= 100)
        return QString::number(static_cast<long long>(std::round(megabytesPerSecond))) + QStringLiteral(" MB/s");
    return q(Formatters::decimal(megabytesPerSecond, 1, language)) + QStringLiteral(" MB/s");
}

QString frameReadout(const FlightFrame& frame, const QString& timeOfDay, ResolvedLanguage language)
{
    // R and W stay the same in both languages. The caller supplies the time already formatted, and
    // it goes last.
    return QStringLiteral("R: ") + q(Formatters::decimal(frame.diskReadMBps, 1, language)) +
           QStringLiteral(" MB/s · W: ") + q(Formatters::decimal(frame.diskWriteMBps, 1, language)) +
           QStringLiteral(" MB/s · ") + timeOfDay;
}

QString liveReadout(const TelemetryHistoryPoint& point, ResolvedLanguage language)
{
    // Same layout as frameReadout but without a time, so the two readouts line up when one
    // replaces the other.
    return QStringLiteral("R: ") + q(Formatters::decimal(point.diskReadMBps, 1, language)) +
           QStringLiteral(" MB/s · W: ") + q(Formatters::decimal(point.diskWriteMBps, 1, language)) +
           QStringLiteral(" MB/s");
}

QString readLegend(ResolvedLanguage language) { return pick(language, "Odczyt", "Read"); }
QString writeLegend(ResolvedLanguage language) { return pick(language, "Zapis", "Write"); }

QString windowLabel(FlightTimeWindow window)
{
    // The English title is used for both languages. A string_view need not end in a null
    // character, so its length is passed along.
    const std::string_view title = localizedTitle(window, ResolvedLanguage::en);
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

QString smartTitle(ResolvedLanguage language)
{
    return pick(language, "Kondycja dysku SSD (NVMe SMART & TBW)", "SSD Health (NVMe SMART & TBW)");
}

QString smartSubtitle(const std::optional<NVMeSMARTInfo>& smart, ResolvedLanguage language)
{
    // Without a record the subtitle says where the data would come from; with one it names the
    // drive and its firmware.
    if (!smart)
        return pick(language, "Odczyt sprzętowy SMART z kontrolera NVMe", "Hardware NVMe controller telemetry");
    return OutsideText::plain(smart->productName) + QStringLiteral(" · FW ") +
           OutsideText::plain(smart->firmwareRevision);
}

QString smartUnavailable(ResolvedLanguage language)
{
    return pick(language, "Brak dostępnych odczytów NVMe SMART dla tego dysku.",
                "NVMe SMART attributes are unavailable for this storage controller.");
}

QString lifespanLabel(ResolvedLanguage language)
{
    return pick(language, "Pozostała żywotność komórek NAND", "Estimated Remaining Lifespan");
}

QString refreshLabel(ResolvedLanguage language) { return pick(language, "Odśwież", "Refresh"); }

// The order here is the order on the card: the first three entries fill its top row, the last
// three the bottom one. The card copies them by index, so a new entry needs a new tile there.
std::array<StatTile, 6> smartTiles(const NVMeSMARTInfo& smart, ResolvedLanguage language)
{
    // The same limit of 5 as for the badge, but the tile stays in place and shows a dash. It asks
    // for one decimal, the badge for none.
    const double celsius = smart.temperatureCelsius;
    return {{
        {pick(language, "Zapisane łącznie (TBW)", "Total Written (TBW)"), q(Formatters::bytes(smart.totalWrittenBytes, language))},
        {pick(language, "Odczytane łącznie", "Total Read"), q(Formatters::bytes(smart.totalReadBytes, language))},
        {pick(language, "Temperatura SSD", "SSD Temperature"),
         celsius > 5 ? q(Formatters::temperature(celsius, 1, language)) : QStringLiteral("—")},
        {pick(language, "Zapasowe bloki", "Available Spare"), QString::number(smart.availableSparePercent) + QLatin1Char('%')},
        {pick(language, "Godziny pracy", "Power-On Hours"), whole(smart.powerOnHours) + QStringLiteral(" h")},
        {pick(language, "Cykle / Błędy nośnika", "Cycles / Media Errors"),
         whole(smart.powerCycles) + QStringLiteral(" / ") + whole(smart.mediaErrors)},
    }};
}

QString volumesTitle(bool isAppleHost, ResolvedLanguage language)
{
    if (isAppleHost)
        return pick(language, "Wolumeny APFS i sesja I/O", "APFS Volumes & Session I/O");
    return pick(language, "Wolumeny i sesja I/O", "Volumes & Session I/O");
}

QString volumesSubtitle(const std::optional<DiskIOSnapshot>& disk, ResolvedLanguage language)
{
    // Without a snapshot both session totals read as zero bytes.
    const std::uint64_t read = disk ? disk->sessionReadBytes : 0;
    const std::uint64_t written = disk ? disk->sessionWriteBytes : 0;
    return pick(language, "Sesja: odczyt ", "Session: read ") + q(Formatters::bytes(read, language)) +
           pick(language, " · zapis ", " · write ") + q(Formatters::bytes(written, language));
}

QColor usageColor(double usedPercent)
{
    // Takes a percentage, not a fraction, and the higher limit must come first: 90 is coral, 89.9
    // amber.
    if (usedPercent >= 90)
        return Theme::criticalCoral();
    if (usedPercent >= 75)
        return Theme::warningAmber();
    return Theme::cpuUser();
}

VolumeRow volumeRow(const VolumeInfo& volume, ResolvedLanguage language)
{
    const double percent = volume.usedPercent();
    VolumeRow row;
    row.name = OutsideText::plain(volume.name);
    row.mountPath = OutsideText::plain(volume.mountPath);
    row.usage = q(Formatters::bytes(volume.usedBytes(), language)) + QStringLiteral(" / ") +
                q(Formatters::bytes(volume.totalBytes, language));
    // Only the fraction is capped, so 104 percent fills the bar at 1.0; the colour is chosen from
    // the uncapped figure.
    row.fraction = std::min(percent, 100.0) / 100.0;
    row.color = usageColor(percent);
    row.available = pick(language, "Wolne: ", "Available: ") + q(Formatters::bytes(volume.availableBytes, language));
    // Left empty at zero, so the row can tell "nothing purgeable" from a text to show.
    if (volume.purgeableCapacityBytes > 0)
        row.purgeable = pick(language, "Oczyszczalne: ", "Purgeable: ") +
                        q(Formatters::bytes(volume.purgeableCapacityBytes, language));
    return row;
}

}
