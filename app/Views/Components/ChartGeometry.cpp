/*
 * Maps chart values and sample indexes to widget coordinates and paints the shared parts of a
 * chart: label column, guides, hover line, series and fill. PlotMapping supplies the coordinates,
 * and plotRect settles the area that paintLabels later relies on for its column. The painting
 * helpers work in the painter's current coordinates, with guides starting at x = 0. GuideStrips
 * keeps rendered lines between paints, while the free functions hold no state.
 */
#include "app/Views/Components/ChartGeometry.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis::ChartGeometry {

// The floor of 1 keeps the height positive when the widget is smaller than its two insets.
double PlotMapping::plotHeight() const { return std::max(height - 2 * plotInset, 1.0); }

double PlotMapping::y(double value, double scale) const
{
    double ratio = value * (1.0 / scale);
    // NaN has to be caught before the min below, which would pass it on. With a zero scale, a zero
    // value gives NaN and lands on the baseline, while a positive one gives infinity and lands at
    // the top. In the plain case 25 on a scale of 100 sits three quarters of the way down the
    // plot.
    if (std::isnan(ratio) || ratio < 0)
        ratio = 0;
    ratio = std::min(ratio, 1.0);
    return plotInset + plotHeight() * (1 - ratio);
}

double PlotMapping::x(std::size_t index, std::size_t count) const
{
    // A single point has no spacing, and count - 1 would be zero. With 5 points over a width of
    // 100, index 1 falls at 25.
    if (count < 2)
        return 0;
    return width * (static_cast<double>(index) * (1.0 / static_cast<double>(count - 1)));
}

std::optional<int> hoverIndex(double x, double width, std::size_t count)
{
    // The negated comparison turns away a NaN width as well.
    if (count < 2 || !(width > 1))
        return std::nullopt;
    const double ratio = std::clamp(std::isnan(x) ? 0.0 : x / width, 0.0, 1.0);
    // Picks the nearest sample: x = 130 in a width of 200 with 5 points gives 0.65 × 4 = 2.6, so
    // index 3. A position outside the plot was clamped to the first or last sample.
    return static_cast<int>(std::round(ratio * static_cast<double>(count - 1)));
}

QPainterPath gridPath(const std::vector<double>& ticks, const PlotMapping& mapping, double scale)
{
    QPainterPath path;
    for (double tick : ticks) {
        // A tick beyond the scale is clamped by the mapping and drawn on the edge of the plot.
        const double y = mapping.y(tick, scale);
        path.moveTo(0, y);
        path.lineTo(mapping.width, y);
    }
    return path;
}

QPen dashedPen(const QColor& color, double width, double on, double off)
{
    QPen pen(color, width, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt measures dashes in pen widths, so lengths in points are divided by the width, which must
    // not be zero: 4 on at width 2 becomes 2.
    pen.setDashPattern({on / width, off / width});
    return pen;
}

double labelColumnWidth(const QStringList& labels, const QFont& font, double minWidth)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& label : labels)
        widest = std::max(widest, metrics.horizontalAdvance(label));
    return std::max(minWidth, std::ceil(widest));
}

void paintLabelColumn(QPainter& painter, const QRectF& column, const QStringList& labels, const QFont& font,
                      const QColor& color, double verticalPadding)
{
    if (labels.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    double stackWidth = 0;
    for (const QString& label : labels)
        stackWidth = std::max(stackWidth, metrics.horizontalAdvance(label));
    const double lineHeight = metrics.height();
    const double top = column.top() + verticalPadding;
    const double available = column.height() - 2 * verticalPadding;
    const auto count = static_cast<double>(labels.size());
    // Flexible spacers between the labels share what the labels leave free.
    const double gap = labels.size() > 1 ? std::max(available - count * lineHeight, 0.0) / (count - 1) : 0;
    // The stack is as wide as its widest label and sits against the column's right edge; shorter
    // labels are centred within it.
    const QRectF stack(column.right() - stackWidth, top, stackWidth, available);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const double y = top + static_cast<double>(i) * (lineHeight + gap);
        painter.drawText(QRectF(stack.left(), y, stackWidth, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                         labels[i]);
    }
    painter.restore();
}

}

namespace orvantis::ChartGeometry {

QRectF plotRect(double widgetWidth, double widgetHeight, const QStringList& labels, double minLabelWidth)
{
    // Wider labels push the plot to the right, so the rectangle has to be computed again when the
    // labels change.
    const double left = labelColumnWidth(labels, TextStyles::caption2(), minLabelWidth) + labelSpacing;
    return {left, 0, std::max(widgetWidth - left, 0.0), widgetHeight};
}

void paintLabels(QPainter& painter, const QRectF& plot, const QStringList& labels)
{
    // Undoes the spacing that plotRect added, so the plot passed in should be the one from there.
    paintLabelColumn(painter, QRectF(0, plot.top(), plot.left() - labelSpacing, plot.height()), labels,
                     TextStyles::caption2(), Theme::secondaryLabel());
}

void paintHoverLine(QPainter& painter, double x, const PlotMapping& mapping)
{
    painter.setPen(dashedPen(Theme::withOpacity(Theme::primaryLabel(), 0.45), 1));
    painter.drawLine(QPointF(x, plotInset), QPointF(x, mapping.baseline()));
}

void GuideStrips::paint(QPainter& painter, const std::vector<double>& ys, double width, const QPen& pen)
{
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // The strips depend on these four inputs, and a change in one of them rebuilds the whole set.
    if (ys != ys_ || width != width_ || pen != pen_ || ratio != ratio_) {
        ys_ = ys;
        width_ = width;
        pen_ = pen;
        ratio_ = ratio;
        strips_.clear();
        // Each strip starts on a whole point above its line, so the line keeps its place within a pixel.
        const double reach = std::ceil(pen.widthF() / 2) + 1;
        for (const double y : ys) {
            // For y = 50.3 and a pen of width 1 the reach is 2, so the strip starts at 48 and is 5
            // points high, leaving room for the antialiased edges.
            const double top = std::floor(y) - reach;
            const QSizeF size(std::max(width, 1.0), 2 * reach + 1);
            QPixmap strip((size * ratio).toSize());
            strip.setDevicePixelRatio(ratio);
            strip.fill(Qt::transparent);
            QPainter stripPainter(&strip);
            stripPainter.setRenderHint(QPainter::Antialiasing);
            // Shifts the line into the strip but keeps its fraction: 50.3 is painted 2.3 below the
            // strip's top.
            stripPainter.translate(0, -top);
            QPainterPath line;
            line.moveTo(0, y);
            line.lineTo(width, y);
            stripPainter.strokePath(line, pen);
            stripPainter.end();
            strips_.emplace_back(top, std::move(strip));
        }
    }
    for (const auto& [top, strip] : strips_)
        painter.drawPixmap(QPointF(0, top), strip);
}

void strokeSeries(QPainter& painter, const std::vector<QPointF>& points, const QColor& color, double width)
{
    if (points.empty())
        return;
    std::vector<QLineF> segments;
    segments.reserve(points.size());
    // Separate segments with flat caps leave notches where they meet; the discs of the pen's width
    // painted below fill them. One point gives no segment, just its disc.
    for (std::size_t i = 1; i < points.size(); ++i)
        segments.emplace_back(points[i - 1], points[i]);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const QPointF& point : points)
        painter.drawEllipse(point, width / 2, width / 2);
    painter.restore();
}

void strokeInPieces(QPainter& painter, const std::vector<QPointF>& points, const QPen& pen)
{
    const std::size_t n = points.size();
    if (n < 2)
        return;
    // A translucent line stays in one piece, as overlapping ends would blend twice and show as
    // darker spots. Opaque lines are split: 100 points give pieces of 7 segments, and short series
    // use at least 6.
    const std::size_t piece = pen.color().alpha() < 255 ? n - 1 : std::max<std::size_t>(6, (n + 15) / 16);
    for (std::size_t start = 0; start + 1 < n; start += piece) {
        QPainterPath part;
        part.moveTo(points[start]);
        // The end point is included and the next piece starts on it, so the line has no gaps.
        for (std::size_t i = start + 1; i <= std::min(start + piece, n - 1); ++i)
            part.lineTo(points[i]);
        painter.strokePath(part, pen);
    }
}

void fillUnderSeries(QPainter& painter, const QPainterPath& shape, const QBrush& brush)
{
    painter.save();
    // Applies to the fill alone; restore() gives the caller its own setting back.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(shape, brush);
    painter.restore();
}

QStringList tickLabels(const std::vector<double>& ticks, const std::function<QString(double)>& formatter)
{
    QStringList result;
    // Reversed because paintLabelColumn works downwards: ascending ticks 0, 50, 100 put 100 on
    // top. Without a formatter the strings are empty but keep their number, and so the spacing.
    for (auto tick = ticks.rbegin(); tick != ticks.rend(); ++tick)
        result << (formatter ? formatter(*tick) : QString());
    return result;
}

}
