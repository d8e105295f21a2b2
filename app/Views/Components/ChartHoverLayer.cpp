/*
 * Turns pointer movement over the plot into sample indices, asking for the point count again on
 * each move so the index fits the data of that moment.
 */
#include "app/Views/Components/ChartHoverLayer.hpp"

#include "app/Views/Components/ChartGeometry.hpp"

#include <QMouseEvent>

namespace orvantis {

ChartHoverLayer::ChartHoverLayer(std::function<std::size_t()> pointCount, QWidget* chart)
    : QWidget(chart)
    , pointCount_(std::move(pointCount))
{
    // Without tracking, Qt delivers move events only while a button is held.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ChartHoverLayer::mouseMoveEvent(QMouseEvent* event)
{
    emit hoveredIndexWritten(ChartGeometry::hoverIndex(event->position().x(), width(), pointCount_()));
    QWidget::mouseMoveEvent(event);
}

void ChartHoverLayer::leaveEvent(QEvent* event)
{
    emit hoveredIndexWritten(std::nullopt);
    QWidget::leaveEvent(event);
}

}
