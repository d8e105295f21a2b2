/*
 * Paints a two-bar CPU and memory meter in three passes over one shared layout: still parts
 * beneath, moving fills, then still parts on top. draw() runs all three passes straight onto the
 * caller's painter. render() keeps the two still passes as cached pictures for one size and paints
 * just the fills between them. figure() reuses the same height and colour-band helpers, so its
 * numbers follow what the passes draw. The pass order matters, because outlines and labels must
 * lie over the fills.
 */
#include "app/Views/Components/DockTileMeterView.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace orvantis
{

namespace
{

QColor rgb(double r, double g, double b, double alpha = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(alpha));
}
QColor white(double alpha)
{
    return rgb(1, 1, 1, alpha);
}

// The drawing is laid out with the origin at the bottom-left and y growing upward; this turns such a
// rectangle into the painter's top-left coordinates.
struct Flip {
    double height;
    QRectF rect(double x, double y, double w, double h) const { return { x, height - y - h, w, h }; }
    QPointF point(double x, double y) const { return { x, height - y }; }
};

// Geometry shared by the drawing and the figure: the panel's height and the bars' height for a side.
double panelHeight(double side)
{
    // The 8% margin comes off both sides and the panel takes 80% of the tile that is left. A side
    // of 100 gives a tile of 84 and a panel of 67.2.
    return (side - 2 * side * 0.08) * 0.8;
}

// Takes off the label band (22%), the gap above it (4%) and the headroom (14%), so 60% is left: a
// panel of 67.2 gives bars of 40.32. The floor of 8 takes over for surfaces with a side below
// about 20. layoutFor() and figure() must both go through here, or the reported pixels would drift
// from the drawn ones.
double barHeightIn(double panelH)
{
    return std::max(panelH - panelH * 0.22 - panelH * 0.04 - panelH * 0.14, 8.0);
}

// Keeps a sliver of 4% on an idle or negative ratio, so the bar never vanishes, and caps at the
// full track: 0.01 gives 0.04 and 1.3 gives 1.0.
double fillFraction(double ratio)
{
    return ratio < 0.04 ? 0.04 : std::min(ratio, 1.0);
}

// Both thresholds belong to the higher band: 0.55 is band 1 and 0.85 is band 2. The raw ratio is
// tested, so values above 1 stay in band 2.
int cpuColorBand(double ratio)
{
    return ratio >= 0.85 ? 2 : ratio >= 0.55 ? 1 : 0;
}

// Memory has no middle band: 0.84 is still band 0 and 0.85 is band 1.
int memoryColorBand(double ratio)
{
    return ratio >= 0.85 ? 1 : 0;
}

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Where everything of the meter sits for one surface size.
struct MeterLayout {
    Flip flip;
    double side = 0;
    double tileX = 0;
    double tileY = 0;
    double tileSide = 0;
    double radius = 0;
    double panelX = 0;
    double panelY = 0;
    double panelW = 0;
    double panelH = 0;
    double labelBand = 0;
    double labelStart = 0;
    double barBottom = 0;
    double barHeight = 0;
    double barWidth = 0;
    double cpuLeft = 0;
    double ramLeft = 0;
};

// Works in bottom-left coordinates, with each size a fraction of the shorter side. Flip gets the
// full height rather than that side, because it mirrors over the whole surface.
MeterLayout layoutFor(QSizeF bounds)
{
    MeterLayout l { Flip { bounds.height() } };
    l.side = std::min(bounds.width(), bounds.height());
    const double margin = l.side * 0.08;
    l.tileSide = l.side - 2 * margin;
    // The spare length of the longer side is split evenly to centre the tile. For 200 by 100 the
    // margin is 8, so tileX is 8 + 50 = 58 and tileY is 8.
    l.tileX = margin + (bounds.width() - l.side) / 2;
    l.tileY = margin + (bounds.height() - l.side) / 2;
    l.radius = l.tileSide * 0.22;
    l.panelX = l.tileX + l.tileSide * 0.1;
    l.panelY = l.tileY + l.tileSide * 0.1;
    l.panelW = l.tileSide * 0.8;
    l.panelH = panelHeight(l.side);
    l.labelBand = l.panelH * 0.22;
    l.barBottom = l.panelY + l.labelBand + l.panelH * 0.04;
    l.barHeight = barHeightIn(l.panelH);
    l.barWidth = l.panelW * 0.25;
    const double gap = l.panelW * 0.13;
    // Centres the pair of bars and their gap as one block. On a 100 by 100 surface the block is 2
    // * 16.8 + 8.736 = 42.336 wide, so cpuLeft is 28.832 and ramLeft 54.368.
    l.cpuLeft = l.panelX + l.panelW / 2 - (2 * l.barWidth + gap) / 2;
    l.ramLeft = l.cpuLeft + l.barWidth + gap;
    l.labelStart = l.panelY + l.panelH * 0.03;
    return l;
}

double barRadius(const MeterLayout& l)
{
    return l.barWidth * 0.28;
}

// The tile, its panel and the bars' empty tracks: what lies under the fills.
void drawUnderFills(QPainter& p, const MeterLayout& l)
{
    const QRectF tile = l.flip.rect(l.tileX, l.tileY, l.tileSide, l.tileSide);
    const QPainterPath tilePath = rounded(tile, l.radius);

    QLinearGradient background(tile.topLeft(), tile.bottomRight());
    background.setColorAt(0, rgb(0.06, 0.11, 0.24));
    background.setColorAt(0.5, rgb(0.12, 0.26, 0.62));
    background.setColorAt(1, rgb(0.34, 0.18, 0.68));
    p.fillPath(tilePath, background);

    p.save();
    // The gloss is a plain rectangle, so without this clip its square corners would show outside
    // the rounded tile. The restore drops the clip again before the border is stroked, which would
    // otherwise lose its outer half.
    p.setClipPath(tilePath);
    const QRectF upperHalf = l.flip.rect(l.tileX, l.tileY + l.tileSide / 2, l.tileSide, l.tileSide / 2);
    QLinearGradient gloss(upperHalf.topLeft(), upperHalf.bottomLeft());
    gloss.setColorAt(0, white(0.18));
    gloss.setColorAt(1, white(0));
    p.fillRect(upperHalf, gloss);
    p.restore();

    p.setPen(QPen(white(0.38), std::max(l.side * 0.016, 1.0)));
    // drawPath fills with the current brush as well as stroking, so a brush left on the caller's
    // painter would cover the background.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tilePath);

    const QPainterPath panel = rounded(l.flip.rect(l.panelX, l.panelY, l.panelW, l.panelH), l.radius * 0.68);
    p.fillPath(panel, rgb(0, 0, 0, 0.24));
    p.setPen(QPen(white(0.2), std::max(l.side * 0.009, 0.8)));
    p.drawPath(panel);

    for (const double left : { l.cpuLeft, l.ramLeft }) {
        const QRectF track = l.flip.rect(left, l.barBottom, l.barWidth, l.barHeight);
        p.fillPath(rounded(track, barRadius(l)), white(0.14));
        p.setPen(QPen(white(0.18), 0.7));
        // The quarter marks belong to the track, so the opaque fill drawn later hides those below
        // its level: at 0.6 just the 0.75 mark stays visible.
        for (const double fraction : { 0.25, 0.5, 0.75 }) {
            const double y = l.barBottom + l.barHeight * fraction;
            p.drawLine(l.flip.point(left + 1.5, y), l.flip.point(left + l.barWidth - 1.5, y));
        }
    }
}

// What moves: the status dot and the bars' fills.
void drawFills(QPainter& p, const MeterLayout& l, const DockTileMeterView& meter)
{
    const double dot = std::max(l.tileSide * 0.075, 4.0);
    const double dotX = l.panelX + l.panelW - dot - l.panelW * 0.08;
    const double dotY = l.panelY + l.panelH - dot - l.panelH * 0.07;
    p.setPen(Qt::NoPen);
    p.setBrush(meter.isPaused ? rgb(0.96, 0.68, 0.18) : rgb(0.18, 0.88, 0.54));
    p.drawEllipse(l.flip.rect(dotX, dotY, dot, dot));
    p.setBrush(Qt::NoBrush);

    const double radius = barRadius(l);
    const double w = l.barWidth;
    const double h = l.barHeight;
    const double bottom = l.barBottom;
    // Colours are picked from the raw ratio here, while the height below uses the clamped one.
    const std::pair<double, std::pair<QColor, QColor>> bars[] = {
        { meter.cpuRatio, DockTileMeterView::cpuBarColors(meter.cpuRatio) },
        { meter.ramRatio, DockTileMeterView::memoryBarColors(meter.ramRatio) },
    };
    double left = l.cpuLeft;
    for (const auto& [ratio, colors] : bars) {
        const QRectF track = l.flip.rect(left, bottom, w, h);
        const double fillHeight = fillFraction(ratio) * h;
        const QRectF fill = l.flip.rect(left, bottom, w, fillHeight);
        p.save();
        // Clipping to the whole track keeps a very short fill inside the track's rounded foot, and
        // trims the square corners of the cap when the bar is full.
        p.setClipPath(rounded(track, radius));
        // The gradient spans the fill rather than the track, so the second colour sits at the
        // bar's current top at any level.
        QLinearGradient gradient(fill.bottomLeft(), fill.topLeft());
        gradient.setColorAt(0, colors.first);
        gradient.setColorAt(1, colors.second);
        p.fillPath(rounded(fill, radius), gradient);
        const double cap = std::max(h * 0.05, 2.0);
        const double fillTop = bottom + fillHeight;
        // The cap is 5% of the bar height and at least 2, which is taller than the smallest fill
        // of 4%. The max() then lifts it to the bar's foot: with a height of 40.32 the fill is
        // about 1.6 and the cap about 2.
        p.fillRect(l.flip.rect(left, std::max(fillTop - cap, bottom), w, cap), white(0.45));
        p.restore();
        left = l.ramLeft;
    }
}

// The tracks' outlines and the labels, drawn over the fills.
void drawOverFills(QPainter& p, const MeterLayout& l)
{
    const double w = l.barWidth;
    const std::pair<double, QString> bars[] = { { l.cpuLeft, QStringLiteral("CPU") },
        { l.ramLeft, QStringLiteral("RAM") } };
    QFont font = p.font();
    font.setBold(true);
    // Truncates to whole pixels: a bar 16.8 wide gives 7.39, so 7. Bars too narrow for that keep
    // the same 7 pixel minimum.
    font.setPixelSize(std::max(1, int(std::max(w * 0.44, 7.0))));
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();
    const double textBottom = l.labelStart + (l.labelBand - textHeight) / 2;
    for (const auto& [left, label] : bars) {
        p.setPen(QPen(white(0.22), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(rounded(l.flip.rect(left, l.barBottom, w, l.barHeight), barRadius(l)));
        p.setFont(font);
        p.setPen(white(0.92));
        // The text box is twice the bar's width and centred on it, which leaves room for a label
        // wider than its bar.
        p.drawText(l.flip.rect(left + w / 2 - w, textBottom, w * 2, textHeight), Qt::AlignHCenter | Qt::AlignVCenter,
            label);
    }
}

// The parts that never change at one size, kept as pictures: the icon is drawn again whenever a bar
// moves by a pixel, and the tile and the labels' text are most of its cost.
struct StillLayers {
    QSize size;
    QImage under;
    QImage over;
};

// Holds one size at a time, so switching between two sizes redraws both layers on each switch. The
// returned reference points at the static entry, which a call with another size overwrites, and no
// lock guards it: calls must not overlap across threads.
const StillLayers& stillLayersFor(QSize size)
{
    static StillLayers layers;
    if (layers.size != size || layers.under.isNull()) {
        const MeterLayout l = layoutFor(QSizeF(size));
        layers.size = size;
        for (QImage* image : { &layers.under, &layers.over }) {
            *image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            image->fill(Qt::transparent);
            // The painter lives for one loop pass, so it has finished with its image before the
            // layers are read.
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (image == &layers.under) {
                drawUnderFills(painter, l);
            } else {
                drawOverFills(painter, l);
            }
        }
    }
    return layers;
}

}

// The choice goes through cpuColorBand(), the same number figure() reports, so a colour change
// also changes the figure. A ratio of 0.7 is band 1, blue rising to orange.
std::pair<QColor, QColor> DockTileMeterView::cpuBarColors(double ratio)
{
    switch (cpuColorBand(ratio)) {
    case 2:
        return { rgb(0.96, 0.42, 0.22), rgb(1.0, 0.26, 0.36) };
    case 1:
        return { rgb(0.16, 0.64, 1.0), rgb(0.98, 0.68, 0.2) };
    default:
        return { rgb(0.1, 0.52, 0.98), rgb(0.32, 0.9, 1.0) };
    }
}

std::pair<QColor, QColor> DockTileMeterView::memoryBarColors(double ratio)
{
    if (memoryColorBand(ratio) == 1) {
        return { rgb(0.86, 0.28, 0.56), rgb(1.0, 0.3, 0.38) };
    }
    return { rgb(0.48, 0.3, 0.96), rgb(0.84, 0.48, 1.0) };
}

// Rounds each fill to the nearest pixel. At 100 by 100 the bar is 40.32 high, so 0.50 gives 20.16,
// reported as 20, while 0.51 gives 20.56, reported as 21.
DockTileFigure DockTileMeterView::figure(QSize size) const
{
    const double barHeight = barHeightIn(panelHeight(std::min(size.width(), size.height())));
    return { size, static_cast<int>(std::lround(fillFraction(cpuRatio) * barHeight)),
        static_cast<int>(std::lround(fillFraction(ramRatio) * barHeight)), cpuColorBand(cpuRatio),
        memoryColorBand(ramRatio), isPaused };
}

void DockTileMeterView::draw(QPainter& p, QSizeF bounds) const
{
    if (std::min(bounds.width(), bounds.height()) <= 8) {
        return;
    }
    // Pen, brush, font and render hints all change in the passes, so the caller's painter state is
    // saved and put back.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const MeterLayout layout = layoutFor(bounds);
    drawUnderFills(p, layout);
    drawFills(p, layout, *this);
    drawOverFills(p, layout);
    p.restore();
}

QImage DockTileMeterView::render(QSize size) const
{
    if (std::min(size.width(), size.height()) <= 8) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    const StillLayers& layers = stillLayersFor(size);
    // Works on a copy, so the cached under layer stays free of fills for the next call.
    QImage image = layers.under.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The layout is computed from the same size as the cached layers, which is what lines the
    // fills up with their tracks and outlines.
    drawFills(painter, layoutFor(QSizeF(size)), *this);
    painter.drawImage(0, 0, layers.over);
    // The painter has to let go of the image before it is handed back.
    painter.end();
    return image;
}

}
