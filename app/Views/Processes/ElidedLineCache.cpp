#include "app/Views/Processes/ElidedLineCache.hpp"

#include "app/Design/OutsideText.hpp"

#include <QFontMetricsF>

#include <cmath>

namespace orvantis {

const ElidedLineCache::Line& ElidedLineCache::line(std::string_view utf8, const QFont& font, double width)
{
    // Widths differ by fractions of a point between rows only through rounding: a quarter point is finer
    // than any cut a glyph makes.
    const long quarters = std::lround(std::max(0.0, width) * 4);
    std::string key = font.key().toStdString();
    key += '\x1f';
    key += std::to_string(quarters);
    key += '\x1f';
    key.append(utf8);
    if (const auto found = lines_.find(key); found != lines_.end())
        return found->second;
    if (lines_.size() >= capacity)
        lines_.clear();
    Line made;
    made.text = OutsideText::oneLine(utf8, font, width);
    made.advance = QFontMetricsF(font).horizontalAdvance(made.text);
    return lines_.emplace(std::move(key), std::move(made)).first->second;
}

}
