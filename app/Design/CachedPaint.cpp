/*
 * Runs a drawing callback only when Qt's application-wide QPixmapCache holds nothing under the
 * full key, then copies the stored pixmap to the painter. Bounds off whole pixels are first
 * widened to a whole-pixel area and then take the same path. The callback draws in the caller's
 * coordinates both offscreen and directly, so it need not know which case it is in.
 */
#include "app/Design/CachedPaint.hpp"

#include "app/Design/RasterBands.hpp"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace orvantis::CachedPaint {

void paint(QPainter& painter, const QRect& area, const QString& key, const std::function<void(QPainter&)>& draw)
{
    const QTransform transform = painter.transform();
    // The key does not record the painter's offset, so a fractional one such as dx = 10.5 is drawn
    // directly.
    const bool wholePixels = transform.type() <= QTransform::TxTranslate && std::trunc(transform.dx()) == transform.dx() &&
                             std::trunc(transform.dy()) == transform.dy();
    if (area.isEmpty() || !painter.device() || !wholePixels) {
        draw(painter);
        return;
    }
    const qreal ratio = painter.device()->devicePixelRatioF();
    const qreal opacity = painter.opacity();
    const QString fullKey = QStringLiteral("orvantis:%1:%2x%3:%4:%5").arg(key).arg(area.width()).arg(area.height()).arg(ratio).arg(opacity);
    QPixmap pixmap;
    if (!QPixmapCache::find(fullKey, &pixmap)) {
        pixmap = QPixmap((QSizeF(area.size()) * ratio).toSize());
        // At ratio 2 a 100 × 40 area gets 200 × 80 pixels; with the ratio set before the painter
        // opens, the callback still draws in logical units.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter offscreen(&pixmap);
        offscreen.setRenderHints(painter.renderHints());
        offscreen.setOpacity(opacity);
        offscreen.translate(-area.topLeft());
        draw(offscreen);
        offscreen.end();
        QPixmapCache::insert(fullKey, pixmap);
    }
    painter.save();
    // The opacity is already in the pixels; applied again, 0.5 would show as 0.25.
    painter.setOpacity(1);
    RasterBands::drawPixmap(painter, area.topLeft(), pixmap);
    painter.restore();
}

void paintAt(QPainter& painter, const QRectF& bounds, const QString& key, const std::function<void(QPainter&)>& draw)
{
    // Bounds from x = 10.25 with width 20 end at 30.25, so the area spans 10 to 31 and 0.25 joins
    // the key.
    const QRect area = bounds.toAlignedRect();
    paint(painter, area,
          QStringLiteral("%1@%2,%3,%4,%5").arg(key).arg(bounds.x() - area.x()).arg(bounds.y() - area.y()).arg(bounds.width()).arg(bounds.height()),
          draw);
}

}
