/*
 * Paints a named symbol on a transparent square pixmap and wraps it in an icon.
 */
#include "app/Design/SymbolIcon.hpp"

#include "app/Design/Symbols.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace orvantis {

QIcon symbolIcon(const QString& name, const QColor& color, int size)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Size 18 at ratio 2 gives 36 × 36 pixels, while the painting below still counts in 18 units.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, QRectF(0, 0, size, size), name, color, size * 0.85);
    painter.end();
    return QIcon(pixmap);
}

}
