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
    return (side - 2 * side * 0.08) * 0.8;
}

double barHeightIn(double panelH)
{
    return std::max(panelH - panelH * 0.22 - panelH * 0.04 - panelH * 0.14, 8.0);
}

double fillFraction(double ratio)
{
    return ratio < 0.04 ? 0.04 : std::min(ratio, 1.0);
}

int cpuColorBand(double ratio)
{
    return ratio >= 0.85 ? 2 : ratio >= 0.55 ? 1 : 0;
}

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

void drawBar(QPainter& p, const Flip& flip, double left, double bottom, double w, double h, double ratio,
    const std::pair<QColor, QColor>& colors, const QString& label, double labelBandStart, double labelBand)
{
    const double radius = w * 0.28;
    const QRectF track = flip.rect(left, bottom, w, h);
    p.fillPath(rounded(track, radius), white(0.14));

    p.setPen(QPen(white(0.18), 0.7));
    for (const double fraction : { 0.25, 0.5, 0.75 }) {
        const double y = bottom + h * fraction;
        p.drawLine(flip.point(left + 1.5, y), flip.point(left + w - 1.5, y));
    }

    const double fillHeight = fillFraction(ratio) * h;
    const QRectF fill = flip.rect(left, bottom, w, fillHeight);
    p.save();
    p.setClipPath(rounded(track, radius));
    QLinearGradient gradient(fill.bottomLeft(), fill.topLeft());
    gradient.setColorAt(0, colors.first);
    gradient.setColorAt(1, colors.second);
    p.fillPath(rounded(fill, radius), gradient);
    const double cap = std::max(h * 0.05, 2.0);
    const double fillTop = bottom + fillHeight;
    p.fillRect(flip.rect(left, std::max(fillTop - cap, bottom), w, cap), white(0.45));
    p.restore();

    p.setPen(QPen(white(0.22), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(track, radius));

    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(std::max(1, int(std::max(w * 0.44, 7.0))));
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const double textHeight = metrics.height();
    const double textBottom = labelBandStart + (labelBand - textHeight) / 2;
    const QRectF box = flip.rect(left + w / 2 - w, textBottom, w * 2, textHeight);
    p.setPen(white(0.92));
    p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, label);
}

}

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

DockTileFigure DockTileMeterView::figure(QSize size) const
{
    const double barHeight = barHeightIn(panelHeight(std::min(size.width(), size.height())));
    return { size, static_cast<int>(std::lround(fillFraction(cpuRatio) * barHeight)),
        static_cast<int>(std::lround(fillFraction(ramRatio) * barHeight)), cpuColorBand(cpuRatio),
        memoryColorBand(ramRatio), isPaused };
}

void DockTileMeterView::draw(QPainter& p, QSizeF bounds) const
{
    const double side = std::min(bounds.width(), bounds.height());
    if (side <= 8) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const Flip flip { bounds.height() };

    const double margin = side * 0.08;
    const double tileSide = side - 2 * margin;
    const double tileX = margin + (bounds.width() - side) / 2;
    const double tileY = margin + (bounds.height() - side) / 2;
    const double radius = tileSide * 0.22;
    const QRectF tile = flip.rect(tileX, tileY, tileSide, tileSide);
    const QPainterPath tilePath = rounded(tile, radius);

    QLinearGradient background(tile.topLeft(), tile.bottomRight());
    background.setColorAt(0, rgb(0.06, 0.11, 0.24));
    background.setColorAt(0.5, rgb(0.12, 0.26, 0.62));
    background.setColorAt(1, rgb(0.34, 0.18, 0.68));
    p.fillPath(tilePath, background);

    p.save();
    p.setClipPath(tilePath);
    const QRectF upperHalf = flip.rect(tileX, tileY + tileSide / 2, tileSide, tileSide / 2);
    QLinearGradient gloss(upperHalf.topLeft(), upperHalf.bottomLeft());
    gloss.setColorAt(0, white(0.18));
    gloss.setColorAt(1, white(0));
    p.fillRect(upperHalf, gloss);
    p.restore();

    p.setPen(QPen(white(0.38), std::max(side * 0.016, 1.0)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tilePath);

    const double panelX = tileX + tileSide * 0.1;
    const double panelY = tileY + tileSide * 0.1;
    const double panelW = tileSide * 0.8;
    const double panelH = panelHeight(side);
    const QPainterPath panel = rounded(flip.rect(panelX, panelY, panelW, panelH), radius * 0.68);
    p.fillPath(panel, rgb(0, 0, 0, 0.24));
    p.setPen(QPen(white(0.2), std::max(side * 0.009, 0.8)));
    p.drawPath(panel);

    const double dot = std::max(tileSide * 0.075, 4.0);
    const double dotX = panelX + panelW - dot - panelW * 0.08;
    const double dotY = panelY + panelH - dot - panelH * 0.07;
    p.setPen(Qt::NoPen);
    p.setBrush(isPaused ? rgb(0.96, 0.68, 0.18) : rgb(0.18, 0.88, 0.54));
    p.drawEllipse(flip.rect(dotX, dotY, dot, dot));
    p.setBrush(Qt::NoBrush);

    const double labelBand = panelH * 0.22;
    const double barBottom = panelY + labelBand + panelH * 0.04;
    const double barHeight = barHeightIn(panelH);
    const double barWidth = panelW * 0.25;
    const double gap = panelW * 0.13;
    const double cpuLeft = panelX + panelW / 2 - (2 * barWidth + gap) / 2;
    const double ramLeft = cpuLeft + barWidth + gap;
    const double labelStart = panelY + panelH * 0.03;

    drawBar(p, flip, cpuLeft, barBottom, barWidth, barHeight, cpuRatio, cpuBarColors(cpuRatio),
        QStringLiteral("CPU"), labelStart, labelBand);
    drawBar(p, flip, ramLeft, barBottom, barWidth, barHeight, ramRatio, memoryBarColors(ramRatio),
        QStringLiteral("RAM"), labelStart, labelBand);
    p.restore();
}

QImage DockTileMeterView::render(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, QSizeF(size));
    painter.end();
    return image;
}

}
