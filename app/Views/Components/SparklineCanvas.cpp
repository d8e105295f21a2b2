/*
 * Scales a series of numbers into a small line chart and paints it, either as a widget or into a
 * rectangle that another view supplies. The widget only holds the values and the style; paintEvent
 * hands both to the static paint, which works from its arguments alone, so both uses draw alike.
 * The maximum passes through storedMaxValue on every route, so a style built by hand gets the same
 * floor as one set on the widget. Drawing goes from back to front: guides, fill, line, live dot.
 */
#include "app/Views/Components/SparklineCanvas.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/ChartGeometry.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orvantis {

SparklineCanvas::SparklineCanvas(std::vector<double> values, double maxValue, QColor primaryColor, bool showGrid,
                                 bool showLiveDot, double lineWidth, QWidget* parent)
    : QWidget(parent)
    , values_(std::move(values))
    , style_{storedMaxValue(maxValue), std::move(primaryColor), showGrid, showLiveDot, lineWidth}
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void SparklineCanvas::setValues(std::vector<double> values, double maxValue)
{
    values_ = std::move(values);
    style_.maxValue = storedMaxValue(maxValue);
    // Only schedules a repaint, so several calls before the next paint event cost one drawing.
    update();
}

double SparklineCanvas::storedMaxValue(double maxValue)
{
    // NaN needs its own test: comparisons with it are false, so std::max would hand it back. The
    // floor keeps yFor from dividing by zero.
    return std::isnan(maxValue) ? 0.001 : std::max(maxValue, 0.001);
}

double SparklineCanvas::yFor(double value, double maxValue, double height)
{
    const double ratio = value / storedMaxValue(maxValue);
    // Asking for ratio >= 0 sends NaN to 0 along with negative values, so a bad sample lies on the
    // bottom line.
    const double clamped = ratio >= 0 ? std::min(ratio, 1.0) : 0.0;
    // Keeps 2 pixels free above and below. With height 40, ratio 0 gives 38, 0.5 gives 20 and 1
    // gives 2.
    return height - (height - 4) * clamped - 2;
}

void SparklineCanvas::paint(QPainter& painter, const QRectF& rect, const std::vector<double>& values,
                            const Style& style)
{
    const double w = rect.width();
    const double h = rect.height();
    if (w <= 4 || h <= 4)
        return;
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const double maxValue = storedMaxValue(style.maxValue);

    if (style.showGrid)
        paintGrid(painter, QRectF(0, 0, w, h));

    const std::size_t n = values.size();
    // One sample has no line, and the spacing below would divide by n - 1 = 0, so it becomes a dot
    // at the right edge.
    if (n == 1) {
        const double y = yFor(values.front(), maxValue, h);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.primaryColor);
        painter.drawEllipse(QRectF(w - 5.5, y - 2.5, 5, 5));
    } else if (n >= 2) {
        std::vector<QPointF> points;
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            points.emplace_back(w * static_cast<double>(i) / static_cast<double>(n - 1),
                                yFor(values[i], maxValue, h));

        QPainterPath fill;
        // Starting and ending on the bottom edge makes the closed shape the area under the line.
        fill.moveTo(points.front().x(), h);
        for (const QPointF& point : points)
            fill.lineTo(point);
        fill.lineTo(points.back().x(), h);
        fill.closeSubpath();

        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, Theme::withOpacity(style.primaryColor, 0.36));
        gradient.setColorAt(1, Theme::withOpacity(style.primaryColor, 0.04));
        // The fill's slanted edge lies under the line: filled without antialiasing, which costs less.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillPath(fill, gradient);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(style.primaryColor, style.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        ChartGeometry::strokeInPieces(painter, points, pen);

        if (style.showLiveDot) {
            const QPointF last = points.back();
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::withOpacity(style.primaryColor, 0.28));
            painter.drawEllipse(QRectF(last.x() - 5, last.y() - 5, 10, 10));
            painter.setBrush(style.primaryColor);
            painter.drawEllipse(QRectF(last.x() - 2.3, last.y() - 2.3, 4.6, 4.6));
        }
    }
    painter.restore();
}

void SparklineCanvas::paintGrid(QPainter& painter, const QRectF& rect)
{
    const double w = rect.width();
    const double h = rect.height();
    if (w <= 4 || h <= 4)
        return;
    QPainterPath grid;
    for (double level : {0.75, 0.5, 0.25}) {
        grid.moveTo(rect.left(), rect.top() + h * level);
        grid.lineTo(rect.left() + w, rect.top() + h * level);
    }
    // The dash pattern divides by this width: 3 / 0.5 is 6 pen widths, which is 3 pixels on and 3
    // off.
    const double width = 0.5;
    QPen pen(Theme::withOpacity(Theme::primaryLabel(), 0.08), width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Qt measures dashes in pen widths.
    pen.setDashPattern({3 / width, 3 / width});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(grid, pen);
    painter.restore();
}

void SparklineCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), values_, style_);
}

}
