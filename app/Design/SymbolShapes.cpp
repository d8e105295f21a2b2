/*
 * Draws small symbols from paths defined in a unit box. A name is looked up in a table of maker
 * functions, the maker builds its shape anew for that paint, and draw() scales it into the target
 * rectangle. A name missing from the table gives a ring instead, so callers who need to tell the
 * difference ask has() first.
 */
#include "app/Design/SymbolShapes.hpp"

#include <QHash>
#include <QPainter>
#include <QLineF>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <functional>

namespace orvantis::SymbolShapes {

namespace {

// Each shape is drawn in a 1 × 1 box: filled paths use the odd-even rule, line shapes a round pen.
struct Shape {
    // A closed part inside another cuts a hole here, so parts meant to join must not overlap.
    QPainterPath fill;
    // Drawn after the fill with a pen 0.1 wide, so lines reach 0.05 beyond their path; points are
    // kept far enough from the box edge for that.
    QPainterPath stroke;
};

Shape bolt()
{
    Shape shape;
    QPainterPath& p = shape.fill;
    p.moveTo(0.60, 0.0);
    p.lineTo(0.18, 0.56);
    p.lineTo(0.46, 0.56);
    p.lineTo(0.38, 1.0);
    p.lineTo(0.82, 0.42);
    p.lineTo(0.54, 0.42);
    // Adds the last edge, from (0.54, 0.42) back to the top at (0.60, 0.0).
    p.closeSubpath();
    return shape;
}

Shape leaf()
{
    Shape shape;
    QPainterPath& p = shape.fill;
    p.moveTo(0.12, 0.90);
    p.cubicTo(0.05, 0.35, 0.45, 0.08, 0.92, 0.08);
    p.cubicTo(0.92, 0.60, 0.62, 0.95, 0.12, 0.90);
    p.closeSubpath();
    // The line starts outside the outline and ends within it; in an opaque colour only the outer
    // part shows, as a stem.
    shape.stroke.moveTo(0.08, 0.96);
    shape.stroke.lineTo(0.55, 0.45);
    return shape;
}

Shape waveform()
{
    Shape shape;
    QPainterPath& p = shape.stroke;
    p.moveTo(0.04, 0.55);
    p.lineTo(0.26, 0.55);
    p.lineTo(0.36, 0.25);
    p.lineTo(0.50, 0.88);
    p.lineTo(0.62, 0.12);
    p.lineTo(0.72, 0.55);
    p.lineTo(0.96, 0.55);
    return shape;
}

Shape upDownChevrons()
{
    Shape shape;
    QPainterPath& p = shape.stroke;
    p.moveTo(0.25, 0.38);
    p.lineTo(0.5, 0.12);
    p.lineTo(0.75, 0.38);
    // A new start point, so no line joins the two chevrons; the lower one mirrors the upper about
    // y = 0.5.
    p.moveTo(0.25, 0.62);
    p.lineTo(0.5, 0.88);
    p.lineTo(0.75, 0.62);
    return shape;
}

Shape chip()
{
    Shape shape;
    shape.fill.addRoundedRect(QRectF(0.2, 0.2, 0.6, 0.6), 0.08, 0.08);
    // The inner square is a hole under the odd-even rule.
    shape.fill.addRect(QRectF(0.35, 0.35, 0.3, 0.3));
    for (int i = 0; i < 3; ++i) {
        // The pins sit at 0.32, 0.50 and 0.68, centred on the body. They end at 0.18, and the
        // round cap carries them to 0.23, past the body's edge at 0.2.
        const double at = 0.32 + 0.18 * i;
        shape.stroke.moveTo(at, 0.04);
        shape.stroke.lineTo(at, 0.18);
        shape.stroke.moveTo(at, 0.82);
        shape.stroke.lineTo(at, 0.96);
        shape.stroke.moveTo(0.04, at);
        shape.stroke.lineTo(0.18, at);
        shape.stroke.moveTo(0.82, at);
        shape.stroke.lineTo(0.96, at);
    }
    return shape;
}

// The chip without its die window, for the filled variant.
Shape solidChip()
{
    Shape shape = chip();
    // Only the fill is replaced, so the pins from chip() stay. Adding the body to the old fill
    // would instead flip the covered area under the odd-even rule.
    shape.fill = QPainterPath();
    shape.fill.addRoundedRect(QRectF(0.2, 0.2, 0.6, 0.6), 0.08, 0.08);
    return shape;
}

Shape laptop()
{
    Shape shape;
    shape.fill.addRoundedRect(QRectF(0.16, 0.18, 0.68, 0.5), 0.06, 0.06);
    // Cuts the screen out of the lid. The base below starts at 0.74, leaving a gap of 0.06 under
    // the lid.
    shape.fill.addRect(QRectF(0.24, 0.26, 0.52, 0.34));
    shape.fill.addRoundedRect(QRectF(0.02, 0.74, 0.96, 0.1), 0.04, 0.04);
    return shape;
}

Shape layers()
{
    Shape shape;
    for (int i = 0; i < 3; ++i) {
        const double y = 0.14 + 0.2 * i;
        // The top diamond is filled and the two below are outlines. They start at y = 0.14, 0.34
        // and 0.54 and are 0.36 tall, so neighbours overlap by 0.16.
        QPainterPath& p = i == 0 ? shape.fill : shape.stroke;
        p.moveTo(0.5, y);
        p.lineTo(0.92, y + 0.18);
        p.lineTo(0.5, y + 0.36);
        p.lineTo(0.08, y + 0.18);
        p.closeSubpath();
    }
    return shape;
}

Shape halfCircle()
{
    Shape shape;
    shape.stroke.addEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
    shape.fill.moveTo(0.5, 0.1);
    // Qt counts angles anticlockwise from the right, so 90 starts at the top and a sweep of 180
    // covers the left half. The start point above matches the arc's, and closing the path draws
    // the diameter.
    shape.fill.arcTo(QRectF(0.1, 0.1, 0.8, 0.8), 90, 180);
    shape.fill.closeSubpath();
    return shape;
}

Shape thermometer()
{
    Shape shape;
    // The corner radius is half the width, which makes both ends of the tube round.
    shape.stroke.addRoundedRect(QRectF(0.4, 0.06, 0.2, 0.6), 0.1, 0.1);
    shape.fill.addEllipse(QPointF(0.5, 0.78), 0.17, 0.17);
    shape.fill.addRect(QRectF(0.46, 0.36, 0.08, 0.4));
    return shape;
}

// Four blades around a hub.
Shape fan()
{
    Shape shape;
    QPainterPath& p = shape.fill;
    for (int i = 0; i < 4; ++i) {
        QTransform turn;
        // Qt applies the later call first: the blade turns about the origin and is then moved to
        // the centre of the box. The other order would swing it around the box's corner.
        turn.translate(0.5, 0.5);
        turn.rotate(90.0 * i);
        QPainterPath blade;
        // The blade stays more than 0.1 from the centre, clear of the hub's radius of 0.09;
        // overlapping it would leave holes under the odd-even rule.
        blade.moveTo(0.02, -0.11);
        blade.cubicTo(0.04, -0.30, 0.16, -0.44, 0.30, -0.42);
        blade.cubicTo(0.40, -0.40, 0.30, -0.20, 0.10, -0.06);
        blade.closeSubpath();
        p.addPath(turn.map(blade));
    }
    p.addEllipse(QPointF(0.5, 0.5), 0.09, 0.09);
    return shape;
}

// "</>": the code brackets.
Shape codeBrackets()
{
    Shape shape;
    QPainterPath& p = shape.stroke;
    p.moveTo(0.30, 0.26);
    p.lineTo(0.08, 0.5);
    p.lineTo(0.30, 0.74);
    p.moveTo(0.70, 0.26);
    p.lineTo(0.92, 0.5);
    p.lineTo(0.70, 0.74);
    // The slash is a separate line, from (0.58, 0.18) down to (0.42, 0.82).
    p.moveTo(0.58, 0.18);
    p.lineTo(0.42, 0.82);
    return shape;
}

Shape snowflake()
{
    Shape shape;
    for (int i = 0; i < 3; ++i) {
        // Each arm crosses the centre, so three arms at 0, 60 and 120 degrees give six points.
        const double angle = 3.14159265358979 / 3 * i;
        const double dx = 0.44 * std::cos(angle);
        const double dy = 0.44 * std::sin(angle);
        shape.stroke.moveTo(0.5 - dx, 0.5 - dy);
        shape.stroke.lineTo(0.5 + dx, 0.5 + dy);
        for (const double end : { -1.0, 1.0 }) {
            // A small V near each end of the arm.
            const QPointF tip(0.5 + end * dx * 0.62, 0.5 + end * dy * 0.62);
            // The arm's direction turned by 90 degrees and scaled to 0.3, which sets how wide the
            // V opens.
            const QPointF side(-dy * 0.3, dx * 0.3);
            // The V opens outwards: for the level arm its point is at x = 0.773 and its open ends
            // are at x = 0.905, 0.132 above and below the arm.
            shape.stroke.moveTo(tip + side + QPointF(end * dx, end * dy) * 0.3);
            shape.stroke.lineTo(tip);
            shape.stroke.lineTo(tip - side + QPointF(end * dx, end * dy) * 0.3);
        }
    }
    return shape;
}

// The command key: a square with a loop at each corner.
Shape commandKey()
{
    Shape shape;
    QPainterPath& p = shape.stroke;
    // Each loop's centre is about 0.226 from the nearest corner of this square. The loop's radius
    // of 0.16 plus half a pen width on both sides makes 0.26, so the strokes meet.
    p.addRect(QRectF(0.36, 0.36, 0.28, 0.28));
    for (const QPointF& corner : { QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.2, 0.8), QPointF(0.8, 0.8) })
        p.addEllipse(corner, 0.16, 0.16);
    return shape;
}

Shape link()
{
    Shape shape;
    QPainterPath& p = shape.stroke;
    QTransform turn;
    turn.translate(0.5, 0.5);
    turn.rotate(-45);
    QPainterPath links;
    // The two capsules overlap by 0.08 around the origin, which reads as linked; they are laid out
    // level and then tilted by 45 degrees, rising to the right.
    links.addRoundedRect(QRectF(-0.46, -0.14, 0.5, 0.28), 0.14, 0.14);
    links.addRoundedRect(QRectF(-0.04, -0.14, 0.5, 0.28), 0.14, 0.14);
    p.addPath(turn.map(links));
    return shape;
}

// Three bars standing on an axis.
Shape barsOnAxis()
{
    Shape shape;
    // All three bars end at y = 0.8. The axis line at 0.9 reaches up to 0.85 with its pen, so a
    // gap of 0.05 remains.
    shape.fill.addRect(QRectF(0.16, 0.46, 0.16, 0.34));
    shape.fill.addRect(QRectF(0.42, 0.2, 0.16, 0.6));
    shape.fill.addRect(QRectF(0.68, 0.36, 0.16, 0.44));
    shape.stroke.moveTo(0.06, 0.9);
    shape.stroke.lineTo(0.94, 0.9);
    return shape;
}

// A three-by-three grid of cells, the top-left one filled.
Shape gridTopLeftFilled()
{
    Shape shape;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            // Cells start at 0.08, 0.38 and 0.68, so the last one ends at 0.92 and the margins are
            // equal.
            const QRectF cell(0.08 + 0.3 * column, 0.08 + 0.3 * row, 0.24, 0.24);
            if (row == 0 && column == 0)
                shape.fill.addRoundedRect(cell, 0.04, 0.04);
            else
                shape.stroke.addRoundedRect(cell.adjusted(0.03, 0.03, -0.03, -0.03), 0.03, 0.03);
        }
    return shape;
}

using Maker = std::function<Shape()>;

const QHash<QString, Maker>& shapes()
{
    // Built on the first call and shared afterwards. It stores functions, not paths, and names
    // match exactly, including case.
    static const QHash<QString, Maker> table{
        {QStringLiteral("bolt.fill"), bolt},
        {QStringLiteral("leaf.fill"), leaf},
        {QStringLiteral("waveform.path.ecg"), waveform},
        {QStringLiteral("chevron.up.chevron.down"), upDownChevrons},
        {QStringLiteral("cpu"), chip},
        {QStringLiteral("cpu.fill"), solidChip},
        {QStringLiteral("snowflake"), snowflake},
        {QStringLiteral("command"), commandKey},
        {QStringLiteral("link"), link},
        {QStringLiteral("chart.bar.xaxis"), barsOnAxis},
        {QStringLiteral("square.grid.3x3.topleft.filled"), gridTopLeftFilled},
        {QStringLiteral("laptopcomputer"), laptop},
        {QStringLiteral("square.3.layers.3d"), layers},
        {QStringLiteral("circle.lefthalf.filled"), halfCircle},
        {QStringLiteral("thermometer.medium"), thermometer},
        // System information page.
        {QStringLiteral("fan.fill"), fan},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), codeBrackets},
    };
    return table;
}

void draw(QPainter& painter, const QRectF& target, const Shape& shape, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Translation comes before scaling so that the offset stays in the caller's units; a unit
    // point p lands at topLeft + p × size. A target that is not square stretches the shape and its
    // pen alike.
    painter.translate(target.topLeft());
    painter.scale(target.width(), target.height());
    if (!shape.fill.isEmpty()) {
        QPainterPath fill = shape.fill;
        fill.setFillRule(Qt::OddEvenFill);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(fill);
    }
    if (!shape.stroke.isEmpty()) {
        QPen pen(color, 0.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // Without this the brush left from the fill would also fill the areas that the lines
        // enclose.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape.stroke);
    }
    painter.restore();
}

}

bool has(const QString& name)
{
    return shapes().contains(name);
}

// The order comes from the hash and is not fixed, so a caller who needs a stable list must sort
// it.
QStringList names()
{
    return shapes().keys();
}

void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color)
{
    // The first pair of parentheses fetches the maker from the table, the second calls it to build
    // the shape.
    if (const auto found = shapes().find(name); found != shapes().end())
        draw(painter, target, found.value()(), color);
    else
        paintRing(painter, target, color);
}

void paintRing(QPainter& painter, const QRectF& target, const QColor& color)
{
    Shape ring;
    ring.fill.addEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
    // The inner circle becomes the hole: radius 0.18 inside 0.4 leaves a band 0.22 wide.
    ring.fill.addEllipse(QRectF(0.32, 0.32, 0.36, 0.36));
    draw(painter, target, ring, color);
}

}
