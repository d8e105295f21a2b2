#pragma once

#include <QFont>

namespace orvantis::TextStyles {

// The platform text styles as pixel-sized fonts (one point is one device-independent pixel).
// DejaVu Sans draws every digit at the same width, so the tabular-figure styles need no font feature.
QFont headline();
QFont subheadline(QFont::Weight weight = QFont::Normal);
QFont title3(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
QFont caption2(QFont::Weight weight = QFont::Normal);
QFont system(double pixelSize, QFont::Weight weight = QFont::Normal);

}
