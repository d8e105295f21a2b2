#include "app/Views/Components/HoverableChartView.hpp"

#include "app/Views/Components/ChartHoverLayer.hpp"

namespace orvantis {

HoverableChartView::HoverableChartView(double height, QWidget* parent)
    : QWidget(parent)
    , hoverLayer_(new ChartHoverLayer([this] { return pointCount(); }, this))
{
    setFixedHeight(static_cast<int>(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(hoverLayer_, &ChartHoverLayer::hoveredIndexWritten, this, &HoverableChartView::writeHover);
}

void HoverableChartView::setHoveredIndex(std::optional<int> index)
{
    hoveredIndex_ = index;
    update();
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

void HoverableChartView::writeHover(std::optional<int> index)
{
    hoveredIndex_ = index;
    update();
    emit hoveredIndexWritten(index);
}

}
