#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <utility>

class QPainter;

namespace orvantis {

// The live icon's meter: CPU and memory bars on a rounded gradient tile with a status dot.
struct DockTileMeterView {
    double cpuRatio = 0;
    double ramRatio = 0;
    bool isPaused = false;

    // Draws into a surface of the given size (origin top-left). Sides of 8 or less draw nothing.
    void draw(QPainter& painter, QSizeF bounds) const;
    // A transparent image of the given size with the meter on it.
    QImage render(QSize size) const;

    // Bottom and top colour of the CPU bar for a ratio (0...1).
    static std::pair<QColor, QColor> cpuBarColors(double ratio);
    static std::pair<QColor, QColor> memoryBarColors(double ratio);
};

}
