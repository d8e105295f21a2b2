/*
 * Holds the hovered index for a chart and turns left clicks into a signal. Pointer input reaches
 * writeHover through the hover layer's signal, which stores the index and reports it; the owner's
 * write takes the same store without the report. Subclasses supply the plot rectangle, the point
 * count and the region that a hover draws in.
 */
#include "app/Views/Components/HoverableChartView.hpp"

#include "app/Views/Components/ChartHoverLayer.hpp"

#include <QMouseEvent>

#include <utility>

namespace orvantis {

HoverableChartView::HoverableChartView(double height, QWidget* parent)
    : QWidget(parent)
    , hoverLayer_(new ChartHoverLayer([this] { return pointCount(); }, this))
{
    setFixedHeight(static_cast<int>(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(hoverLayer_, &ChartHoverLayer::hoveredIndexWritten, this, &HoverableChartView::writeHover);
}

void HoverableChartView::setHoveredIndex(std::optional<int> index) { moveHover(index); }

QRegion HoverableChartView::hoverRegion(std::optional<int>) const { return rect(); }

void HoverableChartView::moveHover(std::optional<int> index)
{
    if (index == hoveredIndex_)
        return;
    // Joins the old and new regions, so the old marks are erased and the new ones drawn in the
    // same repaint.
    const QRegion dirty = hoverRegion(hoveredIndex_) + hoverRegion(index);
    hoveredIndex_ = index;
    update(dirty);
}

// The index may be older than the current series, so it is checked against the count at the time
// of use.
std::optional<std::size_t> HoverableChartView::hoveredPoint(std::size_t count) const
{
    if (hoveredIndex_ && *hoveredIndex_ >= 0 && static_cast<std::size_t>(*hoveredIndex_) < count)
        return static_cast<std::size_t>(*hoveredIndex_);
    return std::nullopt;
}

void HoverableChartView::placeHoverLayer() { hoverLayer_->setGeometry(plotRect().toRect()); }

void HoverableChartView::resizeEvent(QResizeEvent* event)
{
    placeHoverLayer();
    QWidget::resizeEvent(event);
}

void HoverableChartView::setHoverEnabled(bool enabled)
{
    hoverLayer_->setVisible(enabled);
    if (!enabled && hoveredIndex_) {
        // Clears the index without emitting, so the owner is not told.
        hoveredIndex_.reset();
        update();
    }
}

void HoverableChartView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->setAccepted(pressed_);
}

void HoverableChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts as a click only after a left press here, and only if it ends inside the
    // chart.
    if (!std::exchange(pressed_, false) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void HoverableChartView::writeHover(std::optional<int> index)
{
    moveHover(index);
    emit hoveredIndexWritten(index);
}

}
