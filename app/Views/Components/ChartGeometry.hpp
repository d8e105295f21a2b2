#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QPen>
#include <QRectF>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace orvantis::ChartGeometry {

inline constexpr double plotInset = 6;
inline constexpr double labelSpacing = 8;

// Value-to-position mapping of the area charts' plot (W × H points, y grows downwards).
struct PlotMapping {
    double width = 0;
    double height = 0;

    // A plot of 8 pt or less in either direction draws nothing at all.
    bool drawable() const { return width > 8 && height > 8; }
    double plotHeight() const;
    double baseline() const { return plotInset + plotHeight(); }
    // Above the scale sits on the top inset line; negative or NaN on the baseline.
    double y(double value, double scale) const;
    // Sample i of n spread over the full width; a single sample sits at x = 0.
    double x(std::size_t index, std::size_t count) const;
};

// The sample under the pointer at plot x: round(clamp(x / W) × (count − 1)), halves away from zero;
// none with fewer than 2 points or a plot of 1 pt or less.
std::optional<int> hoverIndex(double x, double width, std::size_t count);

// One path of horizontal lines across the plot at each tick's y.
QPainterPath gridPath(const std::vector<double>& ticks, const PlotMapping& mapping, double scale);
// A dashed pen of `width` with the given on/off lengths in points (Qt measures dashes in pen widths).
QPen dashedPen(const QColor& color, double width, double on = 3, double off = 3);

// Label column of the area charts: at least minWidth, wider when a label needs it.
double labelColumnWidth(const QStringList& labels, const QFont& font, double minWidth);
// Draws labels (top to bottom) spread from the column's top to its bottom after 4 pt padding above
// and below; the stack sits at the column's trailing edge with the labels centred on each other.
void paintLabelColumn(QPainter& painter, const QRectF& column, const QStringList& labels, const QFont& font,
                      const QColor& color, double verticalPadding = 4);

// Labels of ticks (lowest first) from the highest to the lowest.
QStringList tickLabels(const std::vector<double>& ticks, const std::function<QString(double)>& formatter);
// The plot's rectangle in a chart widget of the given size whose label column shows `labels`.
QRectF plotRect(double widgetWidth, double widgetHeight, const QStringList& labels, double minLabelWidth);
// Draws the label column left of plot (caption 2, secondary label colour).
void paintLabels(QPainter& painter, const QRectF& plot, const QStringList& labels);
// The dashed vertical hover cursor from the top inset to the baseline.
void paintHoverLine(QPainter& painter, double x, const PlotMapping& mapping);

// Horizontal guide lines kept as thin pixmap strips, one per line: antialiased dashes cost the
// rasteriser on every paint (a 1,000 pt line holds over a hundred dashes), while the guides change
// only with the plot's width, the lines' heights and the pen.
class GuideStrips {
public:
    // Strokes a line from x 0 to `width` at each y with pen, in the painter's current coordinates.
    void paint(QPainter& painter, const std::vector<double>& ys, double width, const QPen& pen);

private:
    std::vector<double> ys_;
    double width_ = -1;
    QPen pen_;
    qreal ratio_ = 0;
    std::vector<std::pair<double, QPixmap>> strips_;
};

// A series' line through `points`, with round caps and joins: drawn as separate segments and a dot on
// each point, because one stroked path over a jagged series costs Qt's rasterizer some 10 ms at 60
// points, the segments a fraction of a millisecond. For opaque colours.
void strokeSeries(QPainter& painter, const std::vector<QPointF>& points, const QColor& color, double width);
// A series' line through `points` with `pen` (round caps and joins). The rasteriser's cost grows with the
// cells a row holds, so in an opaque colour the line is stroked in at most 16 pieces of six or more
// points, whose round caps meet as the round joins would; a translucent one (where the caps would
// blend twice) is stroked whole.
void strokeInPieces(QPainter& painter, const std::vector<QPointF>& points, const QPen& pen);
// Fills a closed shape whose slanted edges all lie under a series' line, without antialiasing (the
// line covers the stair steps): the antialiased fill of a jagged outline costs milliseconds.
void fillUnderSeries(QPainter& painter, const QPainterPath& shape, const QBrush& brush);

}
