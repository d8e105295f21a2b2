#pragma once

class QWidget;

namespace orvantis
{

// The opaque rounded surface of a floating panel (the palette, the tray popup), dark or light after
// the widget's palette, with a hairline edge of the label colour at `edgeOpacity`.
void paintPanelSurface(QWidget& widget, double radius, int alpha, double edgeOpacity = 0.1);

// Without a compositing manager X shows a translucent window's clear corners as black: the panel is
// then cut to its rounded outline (a shape mask). With one, or off X, the mask is cleared. Called
// whenever the panel is shown or resized, since a compositor may come or go in between.
void fitPanelShape(QWidget& widget, double radius);

// Whether a compositing manager owns _NET_WM_CM_S<screen> on the application's X display; true off X.
bool hasCompositingManager();

}
