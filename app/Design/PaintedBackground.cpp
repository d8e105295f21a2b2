/*
 * Holds one image with the rectangle, ratio and key it was painted for, and repaints it when one
 * of them differs. The whole rectangle is compared, position included, so moving the background
 * also repaints it.
 */
#include "app/Design/PaintedBackground.hpp"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace orvantis {

void PaintedBackground::draw(QPainter& painter, const QRectF& rect, std::size_t key, const Painter& paint)
{
    if (rect.isEmpty())
        return;
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    if (image_.isNull() || rect != rect_ || ratio != ratio_ || key != key_) {
        image_ = QImage(static_cast<int>(std::ceil(rect.width() * ratio)), static_cast<int>(std::ceil(rect.height() * ratio)),
                        QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        QPainter canvas(&image_);
        canvas.setRenderHint(QPainter::Antialiasing);
        // Shifts the rectangle's corner to the image's origin, so the callback can use widget
        // coordinates.
        canvas.translate(-rect.topLeft());
        paint(canvas);
        canvas.end();
        rect_ = rect;
        ratio_ = ratio;
        key_ = key;
    }
    painter.drawImage(rect.topLeft(), image_);
}

}
