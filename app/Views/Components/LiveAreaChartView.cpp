#include "app/Views/Components/LiveAreaChartView.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/ChartGeometry.hpp"

#include <QHashFunctions>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace orvantis {

namespace {
constexpr double minimumLabelWidth = 38;
}

LiveAreaChartView::LiveAreaChartView(QColor color, std::vector<double> yAxisTicks, LabelFormatter yLabelFormatter,
                                     double height, QWidget* parent)
    : HoverableChartView(height, parent)
    , color_(std::move(color))
    , ticks_(std::move(yAxisTicks))
    , formatter_(std::move(yLabelFormatter))
{
}

void LiveAreaChartView::setValues(std::vector<double> values, double maxValue)
{
    maxValue = std::max(maxValue, 0.001);
    // A hover or a pin writes the same series again: the drawn series stays.
    if (values == values_ && maxValue == maxValue_)
        return;
    values_ = std::move(values);
    maxValue_ = maxValue;
    update();
}

void LiveAreaChartView::setStyle(QColor color, std::vector<double> yAxisTicks, LabelFormatter yLabelFormatter)
{
    if (color == color_ && yAxisTicks == ticks_ && ChartGeometry::tickLabels(yAxisTicks, yLabelFormatter) == labels())
        return;
    color_ = std::move(color);
    ticks_ = std::move(yAxisTicks);
    formatter_ = std::move(yLabelFormatter);
    // The label column's width may change with the labels.
    placeHoverLayer();
    update();
}

QRegion LiveAreaChartView::hoverRegion(std::optional<int> index) const
{
    const QRectF plot = plotRect();
    const std::size_t n = values_.size();
    const ChartGeometry::PlotMapping mapping{plot.width(), plot.height()};
    if (n < 2 || !mapping.drawable())
        return rect();
    // The hover line spans the plot; the hovered dot (4.5 + its ring) or the newest point's halo (5.5) may
    // stand past it.
    const auto around = [&](std::size_t i, double radius) {
        const QPointF point = plot.topLeft() + QPointF(mapping.x(i, n), mapping.y(values_[i], maxValue_));
        const QRectF dot(point.x() - radius, point.y() - radius, 2 * radius, 2 * radius);
        const QRectF line(point.x() - radius, plot.top(), 2 * radius, plot.height());
        return dot.united(line).adjusted(-1, -1, 1, 1).toAlignedRect();
    };
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < n)
        return around(static_cast<std::size_t>(*index), 6.5);
    return around(n - 1, 6.5);
}

QStringList LiveAreaChartView::labels() const { return ChartGeometry::tickLabels(ticks_, formatter_); }

QRectF LiveAreaChartView::plotRect() const
{
    return ChartGeometry::plotRect(width(), height(), labels(), minimumLabelWidth);
}

void LiveAreaChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF plot = plotRect();
    const QStringList labels = this->labels();
    const ChartGeometry::PlotMapping mapping{plot.width(), plot.height()};
    // Labels and the dashed grid change with the scale alone: kept as a pixmap, so a new sample or a hover
    // draws only the series and the cursor over them.
    const std::size_t key = qHashMulti(qHashRange(ticks_.begin(), ticks_.end()), labels, maxValue_, Theme::isDarkScheme(),
                                       Theme::primaryLabel().rgba(), plot.left(), plot.width(), plot.height());
    grid_.paint(painter, rect(), key, [&](QPainter& surface, const QRectF&) {
        surface.setRenderHint(QPainter::Antialiasing);
        ChartGeometry::paintLabels(surface, plot, labels);
        if (!mapping.drawable())
            return;
        surface.translate(plot.topLeft());
        surface.strokePath(ChartGeometry::gridPath(ticks_, mapping, maxValue_),
                           ChartGeometry::dashedPen(Theme::withOpacity(Theme::primaryLabel(), 0.12), 0.6));
    });

    const std::size_t n = values_.size();
    if (!mapping.drawable() || n == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(plot.topLeft());
    if (n == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QPointF(mapping.width - 4, mapping.y(values_.front(), maxValue_)), 3, 3);
        return;
    }

    const double baseline = mapping.baseline();
    std::vector<QPointF> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        points.emplace_back(mapping.x(i, n), mapping.y(values_[i], maxValue_));
    QLinearGradient gradient(0, ChartGeometry::plotInset, 0, baseline);
    gradient.setColorAt(0, Theme::withOpacity(color_, 0.42));
    gradient.setColorAt(1, Theme::withOpacity(color_, 0.03));
    ChartGeometry::paintSeries(painter, points, baseline, gradient, QPen(color_, 2.2));

    if (const auto hovered = hoveredPoint(n)) {
        const QPointF point(mapping.x(*hovered, n), mapping.y(values_[*hovered], maxValue_));
        ChartGeometry::paintHoverLine(painter, point.x(), mapping);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(color_);
        painter.drawEllipse(point, 4.5, 4.5);
    } else {
        const QPointF last(mapping.x(n - 1, n), mapping.y(values_.back(), maxValue_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(color_, 0.28));
        painter.drawEllipse(last, 5.5, 5.5);
        painter.setBrush(color_);
        painter.drawEllipse(last, 2.6, 2.6);
    }
}

}
