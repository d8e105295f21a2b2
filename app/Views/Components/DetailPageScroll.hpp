#pragma once

class QScrollArea;
class QWidget;

namespace orvantis {

// The scrolling column a detail page sits in, filling `page`: 22 points at the sides and top, 10 at the
// bottom, 18 between sections; `column` is the scroll area's widget, to add the sections to (its layout
// is a QVBoxLayout).
QScrollArea* makeDetailPageScroll(QWidget* page, QWidget*& column);

}
