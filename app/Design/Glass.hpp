#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace orvantis::Glass {

// Qt has no blur-behind material: glass is a translucent fill over the backdrop with a tint and a
// hairline edge. Shapes, radii, tints and opacities are the callers'.
enum class Interaction { none, idle, hovered, pressed };

QPainterPath roundedRect(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);

// The ultra-thin material: a light translucent fill (no edge).
void paintMaterial(QPainter& painter, const QPainterPath& shape);
// The regular glass surface, tinted with tint at tintOpacity; an interactive surface reacts to
// hover and press.
void paintGlass(QPainter& painter, const QPainterPath& shape, const QColor& tint, double tintOpacity,
                Interaction interaction = Interaction::none);
// paintGlass over a rounded rectangle, kept as a pixmap per look and size (see CachedPaint).
void paintCachedGlass(QPainter& painter, const QRectF& rect, double radius, const QColor& tint, double tintOpacity,
                      Interaction interaction = Interaction::none);
// A rounded rectangle filled with one colour, kept as a pixmap per colour and size.
void fillCachedRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// A line of `width` drawn inside the edge of a rounded rectangle.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width);

}
