#include "app/Design/OutsideText.hpp"

#include <QTextDocument>

namespace orvantis::OutsideText {

namespace {

bool isBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

}

QString oneLine(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\n' || c == U'\r' || c == U'\t') {
            result += QLatin1Char(' ');
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || isBidiControl(c))
            continue;
        result += QString::fromUcs4(&c, 1);
    }
    return result;
}

QString tooltip(const QString& text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(oneLine(text), Qt::WhiteSpaceNoWrap);
}

}
