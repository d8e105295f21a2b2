/*
 * Draws a turning arc from an angle that a timer advances; the show and hide events start and stop
 * that timer.
 */
#include "app/Views/Components/BusySpinner.hpp"

#include "app/Design/Theme.hpp"

#include <QPainter>

namespace orvantis {

BusySpinner::BusySpinner(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make one turn, about 960 ms at the 80 ms interval.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    setAccessibleName(QStringLiteral("…"));
}

void BusySpinner::showEvent(QShowEvent*)
{
    timer_.start();
}

void BusySpinner::hideEvent(QHideEvent*)
{
    timer_.stop();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::secondaryLabel(), 2, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the negated start turns
    // the arc clockwise.
    painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
}

}
