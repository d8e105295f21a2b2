#pragma once

#include <QPointF>
#include <QRectF>

#include <functional>

class QBrush;
class QPainter;
class QPainterPath;
class QPixmap;

namespace orvantis::RasterBands {

// Qt 6.4's raster engine hands every blend of 96 spans or more to its global thread pool and waits
// for it: a translucent fill taller than 96 rows, an antialiased shape taller than about 25, a pixmap
// under a clip of several rectangles. For what a page paints, waking the pool and waiting costs the
// painting thread more than the fill. These draw the same pixels in horizontal bands small enough to
// stay on the painting thread; every pixel is drawn once, as by the single call.

// The pixmap at `topLeft` (whole device pixels), as drawPixmap(topLeft, pixmap).
void drawPixmap(QPainter& painter, const QPointF& topLeft, const QPixmap& pixmap);
// What `draw` paints inside `bounds` (the painter's coordinates), run once per band of `bandRows` device
// rows clipped to it. Sixteen rows suit any antialiased shape; a plain rectangle leaves three spans a
// row and takes up to thirty.
void paint(QPainter& painter, const QRectF& bounds, const std::function<void()>& draw, int bandRows = 16);
// The shape filled with the brush, as fillPath(shape, brush) with the painter's render hints.
void fillPath(QPainter& painter, const QPainterPath& shape, const QBrush& brush);

}
