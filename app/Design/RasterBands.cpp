#include "app/Design/RasterBands.hpp"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace orvantis::RasterBands {

namespace {

// Device rows per band: a pixmap's row clipped by a region of up to five pieces, or an antialiased
// edge's few spans per row, stay under the engine's 96.
constexpr int pixmapBandRows = 16;
constexpr int shapeBandRows = 16;

// Whether the painter clips to more than one rectangle (the paint event's region of several
// rectangles, or a clip path): only then does a pixmap blit go through spans.
bool clipsToPieces(QPainter& painter)
{
    const QPaintEngine* engine = painter.paintEngine();
    if (engine != nullptr && engine->systemClip().rectCount() > 1)
        return true;
    return painter.hasClipping() && painter.clipRegion().rectCount() > 1;
}

// Only a painter that moves (and may scale by the pixel ratio) maps bands to whole device rows.
bool bandable(const QPainter& painter) { return painter.deviceTransform().type() <= QTransform::TxScale; }

}

void drawPixmap(QPainter& painter, const QPointF& topLeft, const QPixmap& pixmap)
{
    if (pixmap.height() <= pixmapBandRows || !bandable(painter) || !clipsToPieces(painter)) {
        painter.drawPixmap(topLeft, pixmap);
        return;
    }
    const qreal ratio = pixmap.devicePixelRatio();
    for (int row = 0; row < pixmap.height(); row += pixmapBandRows) {
        const int rows = std::min(pixmapBandRows, pixmap.height() - row);
        const QRectF source(0, row, pixmap.width(), rows);
        const QRectF target(topLeft.x(), topLeft.y() + row / ratio, pixmap.width() / ratio, rows / ratio);
        painter.drawPixmap(target, pixmap, source);
    }
}

void paint(QPainter& painter, const QRectF& bounds, const std::function<void()>& draw)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRect rows = toDevice.mapRect(bounds).toAlignedRect();
    if (rows.height() <= shapeBandRows || !bandable(painter)) {
        draw();
        return;
    }
    const QTransform toLogical = toDevice.inverted();
    for (int top = rows.top(); top <= rows.bottom(); top += shapeBandRows) {
        const QRectF band(rows.left() - 1, top, rows.width() + 2, std::min(shapeBandRows, rows.bottom() + 1 - top));
        painter.save();
        painter.setClipRect(toLogical.mapRect(band), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

void fillPath(QPainter& painter, const QPainterPath& shape, const QBrush& brush)
{
    paint(painter, shape.controlPointRect(), [&] { painter.fillPath(shape, brush); });
}

}
