/*
 * Builds the strings the update sheet shows for progress, the feed check, versions and release
 * notes. The functions hold no state, so they can be called in any order. Two settings shape the
 * output independently: sizes and dates follow the system locale, while the wording of the
 * checking line follows the language passed in, so the two can differ on one screen. Text from
 * outside goes through OutsideText line by line.
 */
#include "app/Views/Updates/UpdateSheetTexts.hpp"

#include "app/Design/OutsideText.hpp"
#include "core/Updates/UpdateConfig.hpp"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <fmt/format.h>

namespace orvantis::UpdateSheetTexts {

std::string percentText(double progress)
{
    // Takes a fraction and does not clamp it: 1.2 would print 120%.
    return fmt::format("{}%", static_cast<long long>(std::lround(progress * 100)));
}

QString byteCount(std::int64_t bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString progressByteSummary(std::int64_t received, std::int64_t total)
{
    const QString receivedText = byteCount(received);
    if (total < 1) {
        return receivedText;
    }
    return receivedText + QStringLiteral(" / ") + byteCount(total);
}

std::string checkingText(ResolvedLanguage language)
{
    const std::string host = UpdateConfig::defaultFeedURL().host();
    return fmt::format("{} {}…", localized(language, "Łączenie z", "Checking"), host);
}

QString checkedAtDate(Instant checkedAt)
{
    const QLocale locale = QLocale::system();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(checkedAt.time_since_epoch());
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds.count()).toLocalTime();
    // The locale's long date without the weekday and with the month abbreviated.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // With a long format of "dddd, d MMMM yyyy", this and the next line leave "d MMM yyyy".
    format.remove(QStringLiteral("dddd, ")).remove(QStringLiteral("dddd "));
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(local.date(), format).trimmed() + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
}

std::string versionText(const AvailableUpdate& update)
{
    return "v" + update.version.shortString();
}

std::string versionBadge(std::string_view currentVersion, const AvailableUpdate& update)
{
    return fmt::format("v{} → v{}", currentVersion, update.version.shortString());
}

QString multilinePlain(std::string_view utf8)
{
    // Splitting first keeps the line breaks away from OutsideText::plain, which sees one line at a
    // time.
    QStringList lines = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // CRLF text leaves a carriage return on each piece; it goes before the cleaning, which
        // would otherwise meet it as a control character.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = OutsideText::plain(line);
    }
    return lines.join(QLatin1Char('\n'));
}

}
