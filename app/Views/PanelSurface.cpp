/*
 * Paints a floating panel's rounded surface and, when no compositing manager runs, cuts the widget
 * to a rounded outline. fitPanelShape() asks hasCompositingManager() on each call, so the mask
 * follows the present state.
 */
#include "app/Views/PanelSurface.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/X11Properties.hpp"

#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace orvantis
{

void paintPanelSurface(QWidget& widget, double radius, int alpha, double edgeOpacity)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(widget.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
    painter.fillPath(
        Glass::roundedRect(box, radius), dark ? QColor(24, 26, 34, alpha) : QColor(246, 247, 250, alpha));
    Glass::strokeInside(painter, box, radius, Theme::withOpacity(Theme::primaryLabel(), edgeOpacity), 1);
}

bool hasCompositingManager()
{
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr) {
        return true;
    }
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // A null name means the DISPLAY variable. ":0.1" gives screen 1 and so _NET_WM_CM_S1; a name
    // that does not parse returns 0, and screen 0 is used.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    const xcb_atom_t selection = internAtom(connection, name.c_str());
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A null reply, as after a failed request, counts as no manager.
    const bool owned = reply != nullptr && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

void fitPanelShape(QWidget& widget, double radius)
{
    if (hasCompositingManager()) {
        widget.clearMask();
        return;
    }
    // A mask has no partial transparency, so the curve is flattened to a polygon in whole pixels.
    const QPolygon outline = Glass::roundedRect(QRectF(widget.rect()), radius).toFillPolygon().toPolygon();
    widget.setMask(QRegion(outline, Qt::WindingFill));
}

}
