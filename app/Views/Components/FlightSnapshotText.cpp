/*
 * Composes the panel's labels in Polish or English from plain values, holding no state of its own.
 * Fixed phrases go through pick, chip values through Formatters, and the summary's numbers through
 * oneDecimal. The time is the one text that follows the system locale rather than the language
 * passed in. A label is built in steps: state picks the case, time formats the clock, and
 * stateLabel joins the two.
 */
#include "app/Views/Components/FlightSnapshotText.hpp"

#include "core/Formatting/Formatters.hpp"

#include <QDateTime>
#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>

namespace orvantis::FlightSnapshotText {

namespace {

// The literals are read as UTF-8, which the Polish letters need. Any language other than pl gets
// the English text.
QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

// NaN compares false with everything, so it needs its own test. processValue relies on this before
// its cast, since converting a negative or NaN double to an unsigned integer is undefined.
double nonNegative(double value) { return std::isnan(value) || value < 0 ? 0.0 : value; }

// Drops the zone letter but keeps quoted literals whole: "HH:mm:ss t" becomes "HH:mm:ss", while
// the t in "h 'at' t" survives inside the quotes.
QString timeFormatWithoutZone()
{
    // "t" is the zone outside quoted literal text.
    const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        // The quotes themselves are kept for the later formatting. A doubled quote toggles twice
        // and so leaves the state as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            result += c;
    }
    // Removes the space that the dropped zone letter leaves behind.
    return result.simplified();
}

}

State state(bool isPinned, bool isLiveDefault)
{
    if (isPinned)
        return State::pinned;
    return isLiveDefault ? State::live : State::preview;
}

QString time(std::int64_t timestampMs)
{
    const QString format = timeFormatWithoutZone();
    // The timestamp is converted to the computer's local time and the date is discarded.
    return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(timestampMs).time(), format);
}

QString stateLabel(State state, const QString& time, ResolvedLanguage language)
{
    switch (state) {
    case State::pinned:
        return pick(language, "Migawka z przeszłości (", "Past Snapshot (") + time + QLatin1Char(')');
    case State::live:
        return pick(language, "Na żywo (", "Live (") + time +
               pick(language, ") · najedź lub kliknij wykres", ") · hover or click chart");
    // Preview leaves the switch and is handled after it, so the function returns a text on every
    // path.
    case State::preview:
        break;
    }
    return pick(language, "Podgląd migawki (", "Preview (") + time +
           pick(language, ") · kliknij, aby przypiąć", ") · click to pin");
}

QString oneDecimal(double value)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 1);
    // A number too long for the 64 characters makes to_chars report an error, and the text falls
    // back to zero.
    if (result.ec != std::errc())
        return QStringLiteral("0.0");
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

QString summary(const FlightFrame& frame, ResolvedLanguage language)
{
    // Memory is divided by 1024 for the GB figure, so 15872 gives 15.5. Disk is reading and
    // writing together: 2.5 and 1.0 give 3.5.
    return QStringLiteral("CPU ") + oneDecimal(frame.cpuTotal) + QStringLiteral("% · RAM ") +
           oneDecimal(frame.memUsedMB / 1024.0) + QStringLiteral(" GB · ") + pick(language, "Dysk", "Disk") +
           QLatin1Char(' ') + oneDecimal(static_cast<double>(frame.diskReadMBps) + frame.diskWriteMBps) +
           QStringLiteral(" MB/s");
}

QString processValue(double value, FlightMetricKind metric, ResolvedLanguage language)
{
    switch (metric) {
    case FlightMetricKind::cpu:
        return QString::fromStdString(Formatters::percent(value, 1, language));
    case FlightMetricKind::memory:
        // Memory samples are scaled by 1048576 to whole bytes, so 1.5 becomes 1572864.
        return QString::fromStdString(
            Formatters::bytes(static_cast<std::uint64_t>(std::floor(nonNegative(value) * 1048576.0)), language));
    case FlightMetricKind::disk:
        break;
    }
    // Disk samples use the same factor for a rate: 0.5 becomes 524288 bytes per second.
    return QString::fromStdString(Formatters::bytesPerSecond(nonNegative(value) * 1048576.0, language));
}

QString chipTooltip(std::int32_t pid, bool alive, ResolvedLanguage language)
{
    const QString text = alive ? pick(language, "Kliknij, aby przejść do procesu (PID ", "Click to jump to process (PID ")
                               : pick(language, "Proces został już zakończony (PID ", "Process has already exited (PID ");
    return text + QString::number(pid) + QLatin1Char(')');
}

QString exitedBadge(ResolvedLanguage language) { return pick(language, "brak", "exit"); }

QString unpin(ResolvedLanguage language) { return pick(language, "Odepnij", "Unpin"); }

QString noProcesses(ResolvedLanguage language)
{
    return pick(language, "Brak zapisanych próbek procesów w tej ramce.", "No process samples captured in this frame.");
}

QString recording(ResolvedLanguage language)
{
    return pick(language, "Zbieranie ramek telemetrycznych do czarnej skrzynki…",
                "Recording telemetry frames into Flight Recorder…");
}

}
