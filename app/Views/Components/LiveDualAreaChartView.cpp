/*
 * Draws two series as gradient areas with lines on one shared vertical scale. setValues stores the
 * data and nothing derived is kept: ticks(), plotRect() and paintEvent each work the scale out
 * again through computedMax. Since the tick labels decide the plot's left edge, new data can move
 * the plot sideways as well as change the curves.
 */
#include "app/Views/Components/LiveDualAreaChartView.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/ChartGeometry.hpp"

#include <QLineF>
#include <QLinearGradient>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr double minimumLabelWidth = 56;

void paintSeries(QPainter& painter, const std::vector<double>& values, const QColor& color,
                 const ChartGeometry::PlotMapping& mapping, double scale)
{
    const std::size_t n = values.size();
    // With no values, n - 1 below would wrap around to a huge unsigned count, and a single point
    // gives no segment, so both cases draw nothing.
    if (n < 2)
        return;
    QPainterPath line;
    QList<QLineF> segments;
    segments.reserve(static_cast<qsizetype>(n - 1));
    QPointF previous;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF point(mapping.x(i, n), mapping.y(values[i], scale));
        if (i == 0) {
            line.moveTo(point);
        } else {
            line.lineTo(point);
            segments.append(QLineF(previous, point));
        }
        previous = point;
    }
    // The area is the line carried down to the baseline at its last point and back along it to the
    // first.
    QPainterPath area = line;
    area.lineTo(mapping.x(n - 1, n), mapping.baseline());
    area.lineTo(mapping.x(0, n), mapping.baseline());
    area.closeSubpath();
    QLinearGradient gradient(0, ChartGeometry::plotInset, 0, mapping.baseline());
    gradient.setColorAt(0, Theme::withOpacity(color, 0.28));
    gradient.setColorAt(1, Theme::withOpacity(color, 0.02));
    painter.fillPath(area, gradient);
    // Separate segments with square caps: the raster engine draws them as lines, where a stroked path
    // with round joins goes through the general stroker and costs a third of the page's repaint. The
    // colour is opaque, so the overlaps at the joints do not show.
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawLines(segments);
}

}

LiveDualAreaChartView::LiveDualAreaChartView(QColor primaryColor, QColor secondaryColor, double minimumScaleMax,
                                             LabelFormatter yLabelFormatter, double height, QWidget* parent)
    : HoverableChartView(height, parent)
    , primaryColor_(std::move(primaryColor))
    , secondaryColor_(std::move(secondaryColor))
    , minimumScaleMax_(std::max(minimumScaleMax, 0.1))
    , formatter_(std::move(yLabelFormatter))
{
}

double LiveDualAreaChartView::computedMax(const std::vector<double>& primary, const std::vector<double>& secondary,
                                          double minimumScaleMax)
{
    const double minimum = std::max(minimumScaleMax, 0.1);
    // Only values above 0 can raise the peak, so negative and NaN entries leave the scale alone,
    // and two empty lists make it rest on the minimum.
    double peak = 0;
    for (const auto* list : {&primary, &secondary})
        for (double value : *list)
            if (value > peak)
                peak = value;
    const double raw = std::max(peak * 1.18, minimum);
    // Peak 50 gives raw 59, magnitude 10 and q 5.9, which rounds up to 6 and a top of 60; peak 70
    // gives q 8.26 and a top of 100. The floor of 0.1 keeps log10 away from zero.
    const double magnitude = std::pow(10.0, std::floor(std::log10(std::max(raw, 0.1))));
    const double q = raw / magnitude;
    double nice = 10;
    if (q <= 1.2)
        nice = 1.2;
    else if (q <= 2)
        nice = 2;
    else if (q <= 4)
        nice = 4;
    else if (q <= 6)
        nice = 6;
    return std::max(nice * magnitude, minimum);
}

std::vector<double> LiveDualAreaChartView::ticks() const
{
    // paintEvent takes the last tick as its scale, so the top must stay at the end. A top of 60
    // yields 0, 15, 30, 45 and 60.
    const double top = computedMax();
    return {0, top * 0.25, top * 0.5, top * 0.75, top};
}

void LiveDualAreaChartView::setValues(std::vector<double> primaryValues, std::vector<double> secondaryValues)
{
    primary_ = std::move(primaryValues);
    secondary_ = std::move(secondaryValues);
    // The scale's labels, and with them the plot's left edge, follow the data.
    placeHoverLayer();
    update();
}

QRectF LiveDualAreaChartView::plotRect() const
{
    return ChartGeometry::plotRect(width(), height(), ChartGeometry::tickLabels(ticks(), formatter_),
                                   minimumLabelWidth);
}

void LiveDualAreaChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<double> tickValues = ticks();
    const double scale = tickValues.back();
    const QRectF plot = plotRect();
    // The labels are placed in widget coordinates, so they come before the translate, and they
    // still show when the mapping is not drawable.
    ChartGeometry::paintLabels(painter, plot, ChartGeometry::tickLabels(tickValues, formatter_));

    const ChartGeometry::PlotMapping mapping{plot.width(), plot.height()};
    if (!mapping.drawable())
        return;
    painter.translate(plot.topLeft());
    painter.strokePath(ChartGeometry::gridPath(tickValues, mapping, scale),
                       ChartGeometry::dashedPen(Theme::withOpacity(Theme::primaryLabel(), 0.12), 0.6));
    paintSeries(painter, primary_, primaryColor_, mapping, scale);
    paintSeries(painter, secondary_, secondaryColor_, mapping, scale);

    // The longer list sets the hover spacing: with 5 and 3 values the line steps through 5
    // positions.
    const std::size_t count = pointCount();
    if (const auto hovered = hoveredPoint(count); count >= 2 && hovered)
        ChartGeometry::paintHoverLine(painter, mapping.x(*hovered, count), mapping);
}

}
