#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QPainter;

namespace orvantis::CachedPaint {

// Paints what `draw` paints inside `area` (the painter's coordinates) from a pixmap drawn once per key,
// size, opacity and pixel ratio, then copied. Large antialiased fills are the dearest part of a
// repaint (Qt splits them over its thread pool and waits); a copied pixmap is cheap. The key names
// everything the drawing depends on besides those. A painter that scales or rotates draws directly.
void paint(QPainter& painter, const QRect& area, const QString& key, const std::function<void(QPainter&)>& draw);
// The same for a shape at `bounds` off whole pixels: its offset inside them joins the key.
void paintAt(QPainter& painter, const QRectF& bounds, const QString& key, const std::function<void(QPainter&)>& draw);

}
