#include "app/Design/Symbols.hpp"

#include "app/Design/IconTheme.hpp"

#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace orvantis::Symbols {

namespace {

// Shapes drawn in a 1 × 1 box; used when the icon theme lacks the icon.
QPainterPath drawnShape(const QString& name)
{
    QPainterPath path;
    if (name.startsWith(QLatin1String("bolt"))) {
        path.moveTo(0.60, 0.0);
        path.lineTo(0.18, 0.56);
        path.lineTo(0.46, 0.56);
        path.lineTo(0.38, 1.0);
        path.lineTo(0.82, 0.42);
        path.lineTo(0.54, 0.42);
        path.closeSubpath();
    } else if (name.startsWith(QLatin1String("leaf"))) {
        path.moveTo(0.12, 0.90);
        path.cubicTo(0.05, 0.35, 0.45, 0.08, 0.92, 0.08);
        path.cubicTo(0.92, 0.60, 0.62, 0.95, 0.12, 0.90);
        path.closeSubpath();
    } else if (name.startsWith(QLatin1String("speedometer"))) {
        path.arcMoveTo(0.0, 0.1, 1.0, 1.0, 0);
        path.arcTo(0.0, 0.1, 1.0, 1.0, 0, 180);
        path.lineTo(0.16, 0.6);
        path.arcTo(0.16, 0.26, 0.68, 0.68, 180, -180);
        path.closeSubpath();
        path.moveTo(0.5, 0.62);
        path.lineTo(0.76, 0.3);
        path.lineTo(0.56, 0.66);
        path.closeSubpath();
    } else if (name.startsWith(QLatin1String("gearshape"))) {
        const int teeth = 8;
        for (int i = 0; i < teeth * 2; ++i) {
            const double angle = M_PI * i / teeth;
            const double radius = (i % 2 == 0) ? 0.5 : 0.38;
            const QPointF point(0.5 + radius * std::cos(angle), 0.5 + radius * std::sin(angle));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        path.closeSubpath();
        path.addEllipse(QPointF(0.5, 0.5), 0.15, 0.15);
    } else {
        path.addEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
        path.addEllipse(QRectF(0.32, 0.32, 0.36, 0.36));
    }
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

}

QString themeName(const QString& name)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("gearshape.2.fill"), QStringLiteral("emblem-system")},
        {QStringLiteral("cpu"), QStringLiteral("cpu")},
        {QStringLiteral("memorychip"), QStringLiteral("media-flash")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("network"), QStringLiteral("network-wired")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("xmark"), QStringLiteral("window-close")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
    };
    return names.value(name);
}

void paint(QPainter& painter, const QRectF& box, const QString& name, const QColor& color, double size)
{
    const QRectF target(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
    IconTheme::prepare();
    const QString mapped = themeName(name);
    if (!mapped.isEmpty() && QIcon::hasThemeIcon(mapped)) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const int pixels = static_cast<int>(std::ceil(size * ratio));
        QPixmap pixmap = QIcon::fromTheme(mapped).pixmap(QSize(pixels, pixels));
        if (!pixmap.isNull()) {
            // Tinted like a monochrome symbol: keep the icon's shape, take the colour.
            QPainter tint(&pixmap);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(pixmap.rect(), color);
            tint.end();
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
            painter.restore();
            return;
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.topLeft());
    painter.scale(size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(drawnShape(name));
    painter.restore();
}

}
