/*
 * Draws a series as a filled area under a line, with value labels, dashed guides and a marker on
 * the hovered or newest point. Values, scale and style are stored by the setters, and paintEvent
 * recomputes the geometry from them. The label texts determine the plot rectangle, which in turn
 * places both the drawing and the hover layer. The region given for hover repaints must cover what
 * paintEvent draws for the same index, so the two have to change together.
 */
#include "app/Views/Components/LiveAreaChartView.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/ChartGeometry.hpp"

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
    // Keeps the scale above zero. Done before the comparison, so a repeated call with 0 matches
    // the stored 0.001 and returns early.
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
    // std::function objects cannot be compared, so two formatters count as equal when they give
    // the same labels for the ticks.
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
    // With fewer than two points, or no room for the plot, the whole widget is repainted; this
    // also keeps n - 1 below from wrapping around at zero.
    if (n < 2 || !mapping.drawable())
        return rect();
    // The hover line spans the plot; the hovered dot (4.5 + its ring) or the newest point's halo (5.5) may
    // stand past it.
    const auto around = [&](std::size_t i, double radius) {
        // Widget coordinates, hence the added corner; paintEvent reaches the same place by
        // translating the painter.
        const QPointF point = plot.topLeft() + QPointF(mapping.x(i, n), mapping.y(values_[i], maxValue_));
        const QRectF dot(point.x() - radius, point.y() - radius, 2 * radius, 2 * radius);
        const QRectF line(point.x() - radius, plot.top(), 2 * radius, plot.height());
        // For a point at x = 100 and radius 6.5 the span 93.5 to 106.5 grows to 92.5 to 107.5 and
        // is rounded outward to 92 to 108.
        return dot.united(line).adjusted(-1, -1, 1, 1).toAlignedRect();
    };
    // The radius 6.5 covers both markers: the hovered dot reaches 4.5 plus half its 1.5 pen, which
    // is 5.25, and the halo reaches 5.5.
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < n)
        return around(static_cast<std::size_t>(*index), 6.5);
    // No hover, or an index past the series, draws the newest point's marker. Going from no hover
    // to point 3 of 10 therefore repaints around points 9 and 3.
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
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    // Drawn before the translation below, in widget coordinates; everything after it is relative
    // to the plot's corner.
    ChartGeometry::paintLabels(painter, plot, labels());

    const ChartGeometry::PlotMapping mapping{plot.width(), plot.height()};
    if (!mapping.drawable())
        return;
    painter.translate(plot.topLeft());
    std::vector<double> guideYs;
    guideYs.reserve(ticks_.size());
    for (const double tick : ticks_)
        guideYs.push_back(mapping.y(tick, maxValue_));
    guides_.paint(painter, guideYs, mapping.width,
                  ChartGeometry::dashedPen(Theme::withOpacity(Theme::primaryLabel(), 0.12), 0.6));

    const std::size_t n = values_.size();
    if (n == 0)
        return;
    // One point makes no line or area, so it becomes a dot of radius 3, centred 4 in from the
    // right edge to stay inside the plot. Hover is not looked at here.
    if (n == 1) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QPointF(mapping.width - 4, mapping.y(values_.front(), maxValue_)), 3, 3);
        return;
    }

    std::vector<QPointF> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        points.emplace_back(mapping.x(i, n), mapping.y(values_[i], maxValue_));
    const double baseline = mapping.baseline();
    QPainterPath area;
    // The outline starts on the baseline below the first point, follows the series and drops back
    // to the baseline below the last.
    area.moveTo(points.front().x(), baseline);
    for (const QPointF& point : points)
        area.lineTo(point);
    area.lineTo(points.back().x(), baseline);
    area.closeSubpath();

    // Tied to the plot's height, not to the highest value, so a low series shows only the fainter
    // part of the gradient.
    QLinearGradient gradient(0, ChartGeometry::plotInset, 0, baseline);
    gradient.setColorAt(0, Theme::withOpacity(color_, 0.42));
    gradient.setColorAt(1, Theme::withOpacity(color_, 0.03));
    // The area's only slanted edge lies under the line, so it is filled without antialiasing: an
    // antialiased fill of a plot-sized shape costs the rasteriser several times more.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(area, gradient);
    // Turned on again for the line and the markers, which are drawn over the fill.
    painter.setRenderHint(QPainter::Antialiasing);
    ChartGeometry::strokeInPieces(painter, points, QPen(color_, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    // A hover replaces the newest point's marker, so only one point is marked at a time.
    if (const auto hovered = hoveredPoint(n)) {
        const QPointF point = points[*hovered];
        ChartGeometry::paintHoverLine(painter, point.x(), mapping);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.setBrush(color_);
        painter.drawEllipse(point, 4.5, 4.5);
    } else {
        const QPointF last = points.back();
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(color_, 0.28));
        painter.drawEllipse(last, 5.5, 5.5);
        painter.setBrush(color_);
        painter.drawEllipse(last, 2.6, 2.6);
    }
}

}
