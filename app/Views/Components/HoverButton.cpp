/*
 * Records pointer entry and exit and repaints, so that the drawn interaction state follows the
 * pointer.
 */
#include "app/Views/Components/HoverButton.hpp"

namespace orvantis {

void HoverButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}
