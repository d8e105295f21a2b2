#pragma once

#include <QFont>
#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

namespace orvantis {

// Names and users drawn on one line and cut to a width, kept between repaints: a sample repaints every
// visible row, and measuring a text to cut it costs as much as drawing it. Holds at most `capacity`
// lines and starts afresh when full, so names of processes long gone are not kept.
class ElidedLineCache {
public:
    struct Line {
        QString text;
        double advance = 0;
    };

    static constexpr std::size_t capacity = 1024;

    // The text as OutsideText::oneLine makes it for the font and width, and its advance in that font.
    const Line& line(std::string_view utf8, const QFont& font, double width);
    std::size_t size() const { return lines_.size(); }

private:
    std::unordered_map<std::string, Line> lines_;
};

}
