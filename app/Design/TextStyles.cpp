/*
 * Each style copies the application's font at the time of the call and changes only its pixel size
 * and weight.
 */
#include "app/Design/TextStyles.hpp"

#include <QApplication>

#include <cmath>

namespace orvantis::TextStyles {

QFont system(double pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Qt takes whole pixels here, so 12.5 becomes 13.
    font.setPixelSize(static_cast<int>(std::lround(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont headline() { return system(13, QFont::DemiBold); }
QFont subheadline(QFont::Weight weight) { return system(11, weight); }
QFont title3(QFont::Weight weight) { return system(15, weight); }
QFont caption(QFont::Weight weight) { return system(10, weight); }
QFont caption2(QFont::Weight weight) { return system(10, weight); }

}
