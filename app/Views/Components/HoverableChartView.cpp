#include "app/Views/Components/HoverableChartView.hpp"

#include "app/Views/Components/ChartHoverLayer.hpp"

#include <QMouseEvent>
#include <QRegion>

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

namespace {
// How far from a point's x the hover cursor, its dot and the live end's dot reach.
constexpr double hoverReach = 9;
}

void HoverableChartView::setHoveredIndex(std::optional<int> index)
{
    if (index == hoveredIndex_)
        return;
    const std::optional<int> before = std::exchange(hoveredIndex_, index);
    updateHoverColumns(before, index);
}

void HoverableChartView::updateHoverColumns(std::optional<int> before, std::optional<int> after)
{
    // Only the columns around the old and the new cursor change (or the live end's dot, drawn while
    // nothing is hovered); the whole plot is a far larger repaint.
    const std::size_t count = pointCount();
    const QRectF plot = plotRect();
    if (count < 2 || plot.width() <= 8) {
        update();
        return;
    }
    const auto column = [&](std::optional<int> index) {
        const bool named = index && *index >= 0 && static_cast<std::size_t>(*index) < count;
        const std::size_t point = named ? static_cast<std::size_t>(*index) : count - 1;
        const double x = plot.left() + plot.width() * (static_cast<double>(point) / static_cast<double>(count - 1));
        return QRectF(x - hoverReach, 0, 2 * hoverReach, height()).toAlignedRect();
    };
    update(QRegion(column(before)) | QRegion(column(after)));
}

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
    if (!std::exchange(pressed_, false) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

void HoverableChartView::writeHover(std::optional<int> index)
{
    if (index != hoveredIndex_) {
        const std::optional<int> before = std::exchange(hoveredIndex_, index);
        updateHoverColumns(before, index);
    }
    emit hoveredIndexWritten(index);
}

}
