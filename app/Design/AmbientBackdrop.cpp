/*
 * Paints a window background as a three-stop linear gradient with three radial glows blended over
 * it. paint() does all the drawing from its arguments alone, so it works without an instance;
 * paintEvent() passes it the widget's area and the current scheme, and changeEvent() asks for a
 * repaint when a palette changes.
 */
#include "app/Design/AmbientBackdrop.hpp"

#include "app/Design/Theme.hpp"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

namespace orvantis {

namespace {

QColor rgb(double r, double g, double b, double opacity = 1.0)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                            static_cast<float>(opacity));
}

void glow(QPainter& painter, const QRectF& rect, const QPointF& centre, const QColor& color, double startRadius,
          double endRadius)
{
    // A radial gradient with a start radius: solid colour inside startRadius, fading to clear at endRadius.
    QRadialGradient gradient(centre, endRadius);
    gradient.setColorAt(0.0, color);
    // Gradient stops are fractions of endRadius: 20 of 680 puts the end of the solid part at about
    // 0.03. startRadius must stay below endRadius.
    gradient.setColorAt(startRadius / endRadius, color);
    // Keeping the same colour at zero alpha makes the fade change opacity only.
    QColor clear = color;
    clear.setAlphaF(0);
    gradient.setColorAt(1.0, clear);
    painter.fillRect(rect, gradient);
}

}

AmbientBackdrop::AmbientBackdrop(QWidget* parent)
    : QWidget(parent)
{
    // Qt then skips clearing the widget first, which holds only while paint() covers the whole
    // area with opaque colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AmbientBackdrop::paint(QPainter& painter, const QRectF& rect, bool dark)
{
    QLinearGradient linear(rect.topLeft(), rect.bottomRight());
    if (dark) {
        linear.setColorAt(0.0, rgb(0.05, 0.07, 0.13));
        linear.setColorAt(0.5, rgb(0.07, 0.09, 0.17));
        linear.setColorAt(1.0, rgb(0.04, 0.06, 0.11));
    } else {
        linear.setColorAt(0.0, rgb(0.92, 0.95, 0.99));
        linear.setColorAt(0.5, rgb(0.94, 0.93, 0.99));
        linear.setColorAt(1.0, rgb(0.90, 0.95, 0.98));
    }
    painter.fillRect(rect, linear);
    if (dark) {
        // The radii are fixed lengths that do not grow with rect, so a large window shows more
        // plain gradient between the glows.
        glow(painter, rect, rect.topLeft(), rgb(0.10, 0.46, 0.95, 0.24), 20, 680);
        glow(painter, rect, rect.bottomRight(), rgb(0.52, 0.28, 0.95, 0.22), 30, 700);
        glow(painter, rect, rect.center(), rgb(0.10, 0.72, 0.68, 0.12), 40, 560);
    } else {
        glow(painter, rect, rect.topLeft(), rgb(0.25, 0.60, 0.98, 0.20), 20, 680);
        glow(painter, rect, rect.bottomRight(), rgb(0.62, 0.42, 0.98, 0.18), 30, 700);
        glow(painter, rect, rect.center(), rgb(0.16, 0.78, 0.68, 0.12), 40, 560);
    }
}

void AmbientBackdrop::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), Theme::isDarkScheme());
}

void AmbientBackdrop::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

}
