#pragma once

#include <QPixmap>

#include <cstddef>
#include <functional>

class QPainter;
class QRectF;

namespace orvantis {

// A widget's antialiased chrome kept as a pixmap: painted again only when its size, the device's pixel
// ratio or the caller's key (colours, scheme, state) changes, and blitted otherwise. Filling a large
// rounded shape costs milliseconds; blitting it, a small share of that.
class CachedSurface {
public:
    using Draw = std::function<void(QPainter& painter, const QRectF& bounds)>;

    // Paints the surface at `bounds`; `draw` paints it into an empty pixmap whose bounds start at (0, 0).
    void paint(QPainter& painter, const QRectF& bounds, std::size_t key, const Draw& draw);
    // Drops the pixmap (the next paint draws anew).
    void clear();

private:
    QPixmap pixmap_;
    std::size_t key_ = 0;
};

}
