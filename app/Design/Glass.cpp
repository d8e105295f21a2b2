/*
 * Builds glass looks from stacked translucent fills, choosing light or dark values from the theme
 * at each call. The cached variants wrap the same drawing in CachedPaint under a key made of the
 * look's inputs. The path helpers supply the shapes, so a cached and a direct surface of equal
 * rectangle and radius have the same outline.
 */
#include "app/Design/Glass.hpp"

#include "app/Design/CachedPaint.hpp"
#include "app/Design/Theme.hpp"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace orvantis::Glass {

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    // The radius is held to half the shorter side: a 40 × 20 rectangle asked for 30 gets 10.
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect) { return roundedRect(rect, std::min(rect.width(), rect.height()) / 2); }

void paintMaterial(QPainter& painter, const QPainterPath& shape)
{
    const QColor fill = Theme::isDarkScheme() ? QColor::fromRgbF(0.12F, 0.14F, 0.20F, 0.58F)
                                              : QColor::fromRgbF(1.0F, 1.0F, 1.0F, 0.55F);
    painter.fillPath(shape, fill);
}

void paintGlass(QPainter& painter, const QPainterPath& shape, const QColor& tint, double tintOpacity,
                Interaction interaction)
{
    const bool dark = Theme::isDarkScheme();
    const QRectF bounds = shape.boundingRect();
    // Both ends share one x, so the sheen runs straight down, from the stronger white at the top
    // to the weaker at the bottom.
    QLinearGradient sheen(bounds.topLeft(), bounds.bottomLeft());
    sheen.setColorAt(0, dark ? QColor::fromRgbF(1, 1, 1, 0.10F) : QColor::fromRgbF(1, 1, 1, 0.62F));
    sheen.setColorAt(1, dark ? QColor::fromRgbF(1, 1, 1, 0.04F) : QColor::fromRgbF(1, 1, 1, 0.40F));
    painter.fillPath(shape, sheen);
    painter.fillPath(shape, Theme::withOpacity(tint, tintOpacity));
    // The reaction is laid over sheen and tint, so it lightens or darkens both; none and idle add
    // nothing.
    if (interaction == Interaction::hovered)
        painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.06F));
    else if (interaction == Interaction::pressed)
        painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.08F));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dark ? QColor::fromRgbF(1, 1, 1, 0.14F) : QColor::fromRgbF(1, 1, 1, 0.75F), 1));
    // The pen is centred on the outline, so the clip leaves only its inner half and the edge does
    // not spill past the shape.
    painter.setClipPath(shape);
    painter.drawPath(shape);
    painter.restore();
}

void paintCachedGlass(QPainter& painter, const QRectF& rect, double radius, const QColor& tint, double tintOpacity,
                      Interaction interaction)
{
    // Whatever paintGlass depends on must be in this key, or a pixmap of another look would be
    // reused. Size and fractional offset are added by paintAt and paint.
    const QString key = QStringLiteral("glass:%1:%2:%3:%4:%5")
                            .arg(Theme::isDarkScheme())
                            .arg(tint.rgba())
                            .arg(tintOpacity)
                            .arg(static_cast<int>(interaction))
                            .arg(radius);
    CachedPaint::paintAt(painter, rect, key, [&](QPainter& target) {
        target.setRenderHint(QPainter::Antialiasing);
        paintGlass(target, roundedRect(rect, radius), tint, tintOpacity, interaction);
    });
}

void fillCachedRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    CachedPaint::paintAt(painter, rect, QStringLiteral("roundedFill:%1:%2").arg(color.rgba()).arg(radius),
                         [&](QPainter& target) {
                             // Set here because the render hints are not in the key, so the edges
                             // are smooth whichever caller fills the cache first.
                             target.setRenderHint(QPainter::Antialiasing);
                             target.fillPath(roundedRect(rect, radius), color);
                         });
}

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width)
{
    // Moving the path in by half the width puts the line's outer side on the rectangle. With width
    // 2 and radius 8 the path is inset by 1 with radius 7, so the outer side keeps radius 8.
    const QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawPath(roundedRect(inner, std::max(radius - width / 2, 0.0)));
    painter.restore();
}

}
