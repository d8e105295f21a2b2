/*
 * Keeps one pixmap per object and blits it through RasterBands, running the callback only when the
 * pixmap is missing or its key, pixel size or ratio differs. The position is not compared, so a
 * surface that only moves reuses its pixels.
 */
#include "app/Design/CachedSurface.hpp"

#include "app/Design/RasterBands.hpp"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace orvantis {

void CachedSurface::paint(QPainter& painter, const QRectF& bounds, std::size_t key, const Draw& draw)
{
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounding up keeps the last partial pixel: a width of 33.5 at ratio 1.5 is 50.25 and gets 51.
    const QSize pixels(static_cast<int>(std::ceil(bounds.width() * ratio)),
                       static_cast<int>(std::ceil(bounds.height() * ratio)));
    if (pixels.isEmpty())
        return;
    if (pixmap_.isNull() || key != key_ || pixmap_.size() != pixels || pixmap_.devicePixelRatio() != ratio) {
        pixmap_ = QPixmap(pixels);
        pixmap_.setDevicePixelRatio(ratio);
        pixmap_.fill(Qt::transparent);
        QPainter surface(&pixmap_);
        draw(surface, QRectF(QPointF(0, 0), bounds.size()));
        key_ = key;
    }
    RasterBands::drawPixmap(painter, bounds.topLeft(), pixmap_);
}

void CachedSurface::clear() { pixmap_ = QPixmap(); }

}
