/*
 * Passes text through one filter, plain(), before fitting it to a label, a title or a tooltip. The
 * UTF-8 overloads only convert and forward, so both kinds of input get the same treatment.
 */
#include "app/Design/OutsideText.hpp"

#include <QFontMetricsF>
#include <QList>
#include <QTextDocument>

namespace orvantis::OutsideText {

namespace {

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F
        || c == 0x061C;
}

QString fromUtf8(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}

QString plain(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // Going by whole code points keeps a character outside the basic plane in one piece instead of
    // two surrogates.
    for (const char32_t c : text.toUcs4()) {
        if (isBidiControl(c))
            continue;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            // A run of control characters gives one space, and none after an existing space:
            // "a\r\nb" becomes "a b".
            if (!out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
            continue;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString plain(std::string_view utf8)
{
    return plain(fromUtf8(utf8));
}

QString oneLine(QStringView text, const QFont& font, double width)
{
    return QFontMetricsF(font).elidedText(plain(text), Qt::ElideRight, std::max(0.0, width));
}

QString oneLine(std::string_view utf8, const QFont& font, double width)
{
    return oneLine(fromUtf8(utf8), font, width);
}

QString title(QStringView text, int maxCharacters)
{
    QString clean = plain(text);
    // Sizes are in UTF-16 units: at the default 60, a longer text keeps at most 59 and the
    // ellipsis takes the last.
    if (clean.size() > maxCharacters) {
        // Never cut a surrogate pair in half.
        qsizetype cut = std::max(1, maxCharacters - 1);
        if (clean.at(cut - 1).isHighSurrogate())
            --cut;
        clean = clean.left(cut) + QChar(0x2026);
    }
    // Doubling comes after the cut, so the cut cannot split a pair; the result may therefore be
    // longer than maxCharacters.
    return clean.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString title(std::string_view utf8, int maxCharacters)
{
    return title(fromUtf8(utf8), maxCharacters);
}

QString toolTip(QStringView text)
{
    const QString clean = plain(text);
    if (!Qt::mightBeRichText(clean))
        return clean;
    // The span makes Qt read the text as rich, which turns the escaped entities back into the
    // visible characters.
    return QStringLiteral("<span>") + clean.toHtmlEscaped() + QStringLiteral("</span>");
}

QString toolTip(std::string_view utf8)
{
    return toolTip(fromUtf8(utf8));
}

}
