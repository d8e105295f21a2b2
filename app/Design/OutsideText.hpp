#pragma once

#include <QFont>
#include <QString>

#include <string_view>

namespace orvantis::OutsideText {

// Text from outside the program (host names, ssh messages, process and CPU names) made safe to show:
// control characters become spaces (a line break would split a one-line label) and bidi override,
// embedding and isolate characters are dropped, so a name cannot reverse the text around it.
QString plain(QStringView text);
QString plain(std::string_view utf8);

// The plain text elided with "…" to fit `width` pixels of `font` on one line.
QString oneLine(QStringView text, const QFont& font, double width);
QString oneLine(std::string_view utf8, const QFont& font, double width);

// The plain text for a menu item or a button title: elided to `maxCharacters` and with "&" doubled,
// so Qt shows it instead of reading a shortcut marker.
QString title(QStringView text, int maxCharacters = 60);
QString title(std::string_view utf8, int maxCharacters = 60);

// A tooltip that shows the plain text literally: Qt reads a tooltip that looks like markup as rich
// text, so such a text is escaped inside a markup wrapper instead.
QString toolTip(QStringView text);
QString toolTip(std::string_view utf8);

}
