#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <utility>

class QPainter;

namespace orvantis
{

// What the meter shows at one size, in whole pixels: two meters with equal figures draw the same
// picture but for the sub-pixel edge of a fill.
struct DockTileFigure {
    QSize size;
    int cpuFill = 0;
    int ramFill = 0;
    int cpuColors = 0;
    int ramColors = 0;
    bool isPaused = false;

    bool operator==(const DockTileFigure&) const = default;
};

// The live icon's meter: CPU and memory bars on a rounded gradient tile with a status dot.
struct DockTileMeterView {
    double cpuRatio = 0;
    double ramRatio = 0;
    bool isPaused = false;

    // Draws into a surface of the given size (origin top-left). Sides of 8 or less draw nothing.
    void draw(QPainter& painter, QSizeF bounds) const;
    // A transparent image of the given size with the meter on it.
    QImage render(QSize size) const;
    DockTileFigure figure(QSize size) const;

    // Bottom and top colour of the CPU bar for a ratio (0...1).
    static std::pair<QColor, QColor> cpuBarColors(double ratio);
    static std::pair<QColor, QColor> memoryBarColors(double ratio);
};

}
