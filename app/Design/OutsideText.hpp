#pragma once

#include <QString>

// Outside text (process, user, host and topology names) as it may be shown: plain text on one line.
namespace orvantis::OutsideText {

// Line breaks and tabs become spaces; other control characters and bidirectional overrides are dropped.
QString oneLine(const QString& text);
// A tooltip that Qt shows as the literal text, never as markup.
QString tooltip(const QString& text);

}
