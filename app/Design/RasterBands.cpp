#include "app/Design/RasterBands.hpp"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace orvantis::RasterBands {

namespace {

// The engine's limit is 96 spans per blend.
constexpr int spansPerBand = 90;

// Only a painter that moves (and may scale by the pixel ratio) maps bands to whole device rows.
bool bandable(const QPainter& painter) { return painter.deviceTransform().type() <= QTransform::TxScale; }

// The most rectangles of `region` side by side on one row (a region's rectangles come in rows of equal
// top and bottom).
int widestRow(const QRegion& region)
{
    int widest = 0;
    int run = 0;
    int top = 0;
    for (const QRect& rect : region) {
        run = (run > 0 && rect.top() == top) ? run + 1 : 1;
        top = rect.top();
        widest = std::max(widest, run);
    }
    return widest;
}

}

void drawPixmap(QPainter& painter, const QPointF& topLeft, const QPixmap& pixmap)
{
    // A blit under one clip rectangle copies rows directly; under a region of several, or a clip path,
    // it goes through spans: as many per row as the clip has pieces there.
    const QPaintEngine* engine = painter.paintEngine();
    const QRegion region = engine != nullptr ? engine->systemClip() : QRegion();
    const QRegion own = painter.hasClipping() ? painter.clipRegion() : QRegion();
    const bool clipPath = own.rectCount() > 1;
    if (pixmap.isNull() || !bandable(painter) || (region.rectCount() <= 1 && !clipPath)) {
        painter.drawPixmap(topLeft, pixmap);
        return;
    }
    const int pieces = std::max({widestRow(region), widestRow(own), 1});
    const int bandRows = std::clamp(spansPerBand / pieces, 1, 64);
    // Only the rows the clip reaches.
    const QTransform toDevice = painter.deviceTransform();
    const qreal ratio = pixmap.devicePixelRatio();
    const QRect placed = toDevice.mapRect(QRectF(topLeft, pixmap.deviceIndependentSize())).toAlignedRect();
    int first = 0;
    int last = pixmap.height();
    if (!clipPath && !region.isEmpty()) {
        const QRect reach = region.boundingRect();
        first = std::clamp(reach.top() - placed.top(), 0, pixmap.height());
        last = std::clamp(reach.bottom() + 1 - placed.top(), first, pixmap.height());
    }
    for (int row = first; row < last; row += bandRows) {
        const int rows = std::min(bandRows, last - row);
        const QRectF source(0, row, pixmap.width(), rows);
        const QRectF target(topLeft.x(), topLeft.y() + row / ratio, pixmap.width() / ratio, rows / ratio);
        painter.drawPixmap(target, pixmap, source);
    }
}

void paint(QPainter& painter, const QRectF& bounds, const std::function<void()>& draw, int bandRows)
{
    const QTransform toDevice = painter.deviceTransform();
    const QRect rows = toDevice.mapRect(bounds).toAlignedRect();
    if (rows.height() <= bandRows || !bandable(painter)) {
        draw();
        return;
    }
    const QTransform toLogical = toDevice.inverted();
    for (int top = rows.top(); top <= rows.bottom(); top += bandRows) {
        const QRectF band(rows.left() - 1, top, rows.width() + 2, std::min(bandRows, rows.bottom() + 1 - top));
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
