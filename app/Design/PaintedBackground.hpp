#pragma once

#include <QImage>
#include <QRectF>

#include <cstddef>
#include <functional>

class QPainter;

namespace orvantis {

// A widget's background kept as an image until its rectangle, the pixel ratio or its key (what it is
// painted from: colours, scheme, state) changes. A translucent antialiased fill or stroke over more than
// about a hundred scan lines makes Qt's raster engine hand its spans to a thread pool, which costs the
// painting thread more than the pixels do; an image is blended in one pass on the painting thread.
class PaintedBackground {
public:
    using Painter = std::function<void(QPainter&)>;

    // Draws the background of `rect`, first painting it with `paint` (in the widget's coordinates,
    // antialiased) when it is not kept for this rectangle, pixel ratio and key.
    void draw(QPainter& painter, const QRectF& rect, std::size_t key, const Painter& paint);

private:
    QImage image_;
    QRectF rect_;
    qreal ratio_ = 0;
    std::size_t key_ = 0;
};

}
