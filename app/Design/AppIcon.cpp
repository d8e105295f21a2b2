/*
 * Draws the application icon, a rounded tile with a gauge arc, a needle and a hub, from one set of
 * constants. render() paints it at a requested pixel size, svg() writes the same shapes as text,
 * and icon() offers rendered sizes as the fallback for a themed icon. Both drawings take points
 * from onCircle(), so they stay alike when the constants change.
 */
#include "app/Design/AppIcon.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace orvantis::AppIcon {

namespace {

// On a 512-unit square.
constexpr double canvas = 512;
constexpr double tileInset = 16;
constexpr double tileRadius = 112;
constexpr double centreX = 256;
constexpr double centreY = 286;
constexpr double gaugeRadius = 150;
constexpr double gaugeWidth = 40;
// Angles run counter-clockwise from three o'clock. The arc starts lower left at 210 and sweeps
// clockwise over the top to 210 - 240 = -30, lower right.
constexpr double gaugeStartDegrees = 210;
constexpr double gaugeSweepDegrees = -240;
constexpr double needleDegrees = 55;
constexpr double needleLength = 118;
constexpr double needleWidth = 28;
constexpr double hubRadius = 30;
constexpr const char* tileTop = "#2B2E3F";
constexpr const char* tileBottom = "#171922";
constexpr const char* gaugeColour = "#4FC3F7";
constexpr const char* needleColour = "#FF7A59";

// Subtracts the sine because y grows downwards. Radius 150 at 210 degrees gives about (126.10,
// 361.00).
QPointF onCircle(double radius, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180;
    return { centreX + radius * std::cos(radians), centreY - radius * std::sin(radians) };
}

}

QImage render(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the area outside the rounded corners is never
    // painted over.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything below is in canvas units: at size 64 the factor is 0.125, so the 16-unit inset
    // becomes 2 pixels.
    painter.scale(size / canvas, size / canvas);

    QLinearGradient tile(0, tileInset, 0, canvas - tileInset);
    tile.setColorAt(0, QColor(tileTop));
    tile.setColorAt(1, QColor(tileBottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(tileInset, tileInset, canvas - 2 * tileInset, canvas - 2 * tileInset), tileRadius, tileRadius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(gaugeColour), gaugeWidth, Qt::SolidLine, Qt::RoundCap));
    const QRectF circle(centreX - gaugeRadius, centreY - gaugeRadius, 2 * gaugeRadius, 2 * gaugeRadius);
    // drawArc() counts in sixteenths of a degree, here 3360 and -3840; a negative span runs
    // clockwise.
    painter.drawArc(circle, int(gaugeStartDegrees * 16), int(gaugeSweepDegrees * 16));

    painter.setPen(QPen(QColor(needleColour), needleWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(centreX, centreY), onCircle(needleLength, needleDegrees));
    // With the needle's pen still set, the hub would grow by half its width, 14 units.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(needleColour));
    painter.drawEllipse(QPointF(centreX, centreY), hubRadius, hubRadius);
    return image;
}

// Each arg() call fills the lowest-numbered marker left, wherever it occurs, so the calls must
// follow the numbering; %13 and %14 place both needle and hub. The size 512 is written out in the
// text and has to follow canvas.
QByteArray svg()
{
    const QPointF start = onCircle(gaugeRadius, gaugeStartDegrees);
    const QPointF end = onCircle(gaugeRadius, gaugeStartDegrees + gaugeSweepDegrees);
    const QPointF tip = onCircle(needleLength, needleDegrees);
    const double side = canvas - 2 * tileInset;
    // Clockwise on screen over the top, the long way round: large-arc and sweep flags both 1.
    return QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\"0 0 512 512\">\n"
        "  <defs><linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/></linearGradient></defs>\n"
        "  <rect x=\"%3\" y=\"%3\" width=\"%4\" height=\"%4\" rx=\"%5\" fill=\"url(#tile)\"/>\n"
        "  <path d=\"M %6 %7 A %8 %8 0 1 1 %9 %10\" fill=\"none\" stroke=\"%11\" stroke-width=\"%12\" stroke-linecap=\"round\"/>\n"
        "  <line x1=\"%13\" y1=\"%14\" x2=\"%15\" y2=\"%16\" stroke=\"%17\" stroke-width=\"%18\" stroke-linecap=\"round\"/>\n"
        "  <circle cx=\"%13\" cy=\"%14\" r=\"%19\" fill=\"%17\"/>\n"
        "</svg>\n")
        .arg(QLatin1String(tileTop), QLatin1String(tileBottom))
        .arg(tileInset).arg(side).arg(tileRadius)
        .arg(start.x(), 0, 'f', 2).arg(start.y(), 0, 'f', 2).arg(gaugeRadius)
        .arg(end.x(), 0, 'f', 2).arg(end.y(), 0, 'f', 2)
        .arg(QLatin1String(gaugeColour)).arg(gaugeWidth)
        .arg(centreX).arg(centreY).arg(tip.x(), 0, 'f', 2).arg(tip.y(), 0, 'f', 2)
        .arg(QLatin1String(needleColour)).arg(needleWidth).arg(hubRadius)
        .toUtf8();
}

QIcon icon()
{
    QIcon drawn;
    // Each size is drawn from the shapes, not scaled from a bitmap. QPixmap needs the GUI
    // application object to exist.
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        drawn.addPixmap(QPixmap::fromImage(render(size)));
    }
    return QIcon::fromTheme(QLatin1String(themeName), drawn);
}

}
