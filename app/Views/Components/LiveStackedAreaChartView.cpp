/*
 * Draws layers as filled bands piled on one another, against a scale and ticks that the owner
 * supplies. The stored layers keep their own values: paintEvent builds the running totals per
 * point on each repaint, fills the bands as it goes and saves their upper edges for a second pass.
 */
#include "app/Views/Components/LiveStackedAreaChartView.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/ChartGeometry.hpp"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {
constexpr double minimumLabelWidth = 42;
}

LiveStackedAreaChartView::LiveStackedAreaChartView(std::vector<double> yAxisTicks, LabelFormatter yLabelFormatter,
                                                   double height, QWidget* parent)
    : HoverableChartView(height, parent)
    , ticks_(std::move(yAxisTicks))
    , formatter_(std::move(yLabelFormatter))
{
}

void LiveStackedAreaChartView::setLayers(std::vector<Layer> layers, double maxValue)
{
    layers_ = std::move(layers);
    // The floor keeps the scale positive for a zero or negative maximum. plotRect depends on the
    // widget's size and the fixed tick labels, not on the layers, so new data does not move the
    // plot.
    maxValue_ = std::max(maxValue, 0.001);
    update();
}

QRectF LiveStackedAreaChartView::plotRect() const
{
    return ChartGeometry::plotRect(width(), height(), ChartGeometry::tickLabels(ticks_, formatter_),
                                   minimumLabelWidth);
}

void LiveStackedAreaChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    ChartGeometry::paintLabels(painter, plot, ChartGeometry::tickLabels(ticks_, formatter_));

    const ChartGeometry::PlotMapping mapping{plot.width(), plot.height()};
    if (!mapping.drawable())
        return;
    painter.translate(plot.topLeft());
    painter.strokePath(ChartGeometry::gridPath(ticks_, mapping, maxValue_),
                       ChartGeometry::dashedPen(Theme::withOpacity(Theme::primaryLabel(), 0.12), 0.6));
    const std::size_t count = pointCount();
    if (count < 2)
        return;

    std::vector<double> totals(count, 0.0);
    std::vector<QPointF> lower(count);
    std::vector<std::vector<QPointF>> edges;
    std::vector<QColor> colors;
    for (const Layer& layer : layers_) {
        // A skipped layer leaves the totals untouched, so the next one rests directly on the band
        // below. The check also keeps the indexing by j in range.
        if (layer.values.size() != count)
            continue;
        std::vector<QPointF> upper(count);
        for (std::size_t j = 0; j < count; ++j) {
            const double value = layer.values[j];
            const double base = totals[j];
            // NaN and negative values count as zero, so the band shrinks to no height there and
            // the layers above still stack. On a total of 3, a value of 2 spans 3 to 5, and NaN
            // spans 3 to 3.
            const double top = base + ((std::isnan(value) || value < 0) ? 0.0 : value);
            totals[j] = top;
            const double x = mapping.x(j, count);
            lower[j] = QPointF(x, mapping.y(base, maxValue_));
            upper[j] = QPointF(x, mapping.y(top, maxValue_));
        }
        // The outline follows the upper edge from first point to last and returns along the lower
        // edge in reverse, which encloses the band.
        QPainterPath band;
        band.moveTo(lower.front());
        for (const QPointF& point : upper)
            band.lineTo(point);
        for (auto point = lower.rbegin(); point != lower.rend(); ++point)
            band.lineTo(*point);
        band.closeSubpath();
        ChartGeometry::fillUnderSeries(painter, band, Theme::withOpacity(layer.color, 0.55));
        edges.push_back(std::move(upper));
        colors.push_back(layer.color);
    }
    // The edges after all bands, so each band's stair-stepped outline lies under a line.
    for (std::size_t i = 0; i < edges.size(); ++i)
        ChartGeometry::strokeSeries(painter, edges[i], colors[i], 1.4);

    if (const auto hovered = hoveredPoint(count))
        ChartGeometry::paintHoverLine(painter, mapping.x(*hovered, count), mapping);
}

}
