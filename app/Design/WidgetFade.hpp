#pragma once

class QWidget;

namespace orvantis {

// Draws the widget and its children at `opacity`; at 1 or more the effect is removed, so a settled widget
// paints as it would without it.
void setWidgetFade(QWidget& widget, double opacity);

}
