#include "app/Views/PanelSurface.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Theme.hpp"

#include <QPainter>
#include <QWidget>

namespace orvantis
{

void paintPanelSurface(QWidget& widget, double radius, int alpha)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
    painter.fillPath(
        Glass::roundedRect(box, radius), dark ? QColor(24, 26, 34, alpha) : QColor(246, 247, 250, alpha));
    Glass::strokeInside(painter, box, radius, Theme::withOpacity(Theme::primaryLabel(), 0.1), 1);
}

}
