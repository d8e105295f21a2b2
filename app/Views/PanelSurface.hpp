#pragma once

class QWidget;

namespace orvantis
{

// The opaque rounded surface of a floating panel (the palette, the tray popup), dark or light after
// the widget's palette, with a hairline edge.
void paintPanelSurface(QWidget& widget, double radius, int alpha);

}
