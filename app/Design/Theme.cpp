/*
 * Supplies the palette and picks colours from it by load, temperature, memory use, pressure or
 * core tier. Fixed colours are built on first use and returned by reference, while label colours
 * are worked out at each call from the application's palette, so they follow a change between
 * light and dark.
 */
#include "app/Design/Theme.hpp"

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace orvantis::Theme {

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0F);
}

// Every at-least comparison fails for NaN, so it falls through to the last band like a negative value.
bool atLeast(double value, double threshold) { return !std::isnan(value) && value >= threshold; }

}

const QColor& cpuUser()
{
    static const QColor color = rgb(0.14, 0.62, 1.00);
    return color;
}
const QColor& cpuSystem()
{
    static const QColor color = rgb(0.98, 0.46, 0.28);
    return color;
}
const QColor& ramApp()
{
    static const QColor color = rgb(0.56, 0.36, 0.98);
    return color;
}
const QColor& ramWired()
{
    static const QColor color = rgb(0.92, 0.32, 0.60);
    return color;
}
const QColor& ramCompressed()
{
    static const QColor color = rgb(0.96, 0.68, 0.18);
    return color;
}
const QColor& ramCached()
{
    static const QColor color = rgb(0.18, 0.78, 0.58);
    return color;
}
const QColor& gpuAccent()
{
    static const QColor color = rgb(0.30, 0.78, 0.98);
    return color;
}
const QColor& diskRead()
{
    static const QColor color = rgb(0.18, 0.80, 0.58);
    return color;
}
const QColor& diskWrite()
{
    static const QColor color = rgb(0.98, 0.56, 0.24);
    return color;
}
const QColor& netDown()
{
    static const QColor color = rgb(0.20, 0.68, 1.00);
    return color;
}
const QColor& netUp()
{
    static const QColor color = rgb(0.66, 0.42, 1.00);
    return color;
}
const QColor& liveGreen()
{
    static const QColor color = rgb(0.18, 0.82, 0.52);
    return color;
}
const QColor& warningAmber()
{
    static const QColor color = rgb(0.96, 0.68, 0.18);
    return color;
}
const QColor& criticalCoral()
{
    static const QColor color = rgb(0.96, 0.28, 0.34);
    return color;
}
const QColor& coreSuper()
{
    static const QColor color = rgb(0.72, 0.40, 1.00);
    return color;
}
const QColor& corePerformance()
{
    // Copied from cpuUser, so changing that colour changes this one too.
    static const QColor color = cpuUser();
    return color;
}
const QColor& coreEfficiency()
{
    static const QColor color = liveGreen();
    return color;
}

// Thresholds are tested from the highest down, and the first one reached decides: 72 fails 90 and
// passes 70, giving orange. Reordering the tests would hide the upper bands.
QColor heatColor(double loadPercent)
{
    if (atLeast(loadPercent, 90))
        return criticalCoral();
    if (atLeast(loadPercent, 70))
        return rgb(0.98, 0.50, 0.22);
    if (atLeast(loadPercent, 35))
        return warningAmber();
    return cpuUser();
}

// Bounds are inclusive: 65 is already amber, while 64.9 still gets the accent colour. NaN ends up
// green.
QColor thermalColor(double celsius)
{
    if (atLeast(celsius, 85))
        return criticalCoral();
    if (atLeast(celsius, 65))
        return warningAmber();
    if (atLeast(celsius, 48))
        return gpuAccent();
    return liveGreen();
}

// Its upper bands start at 85 and 65, lower than the 90 and 70 of heatColor.
QColor memoryHeatColor(double percent)
{
    if (atLeast(percent, 85))
        return criticalCoral();
    if (atLeast(percent, 65))
        return warningAmber();
    return ramApp();
}

QColor pressureColor(MemoryPressureLevel level)
{
    switch (level) {
    case MemoryPressureLevel::normal:
        return liveGreen();
    case MemoryPressureLevel::warning:
        return warningAmber();
    case MemoryPressureLevel::critical:
        return criticalCoral();
    }
    // Reached only by a value outside the enumerators, which is shown as normal.
    return liveGreen();
}

QColor tierColor(CoreTier tier)
{
    switch (tier) {
    case CoreTier::superCore:
        return coreSuper();
    case CoreTier::performance:
        return corePerformance();
    case CoreTier::efficiency:
        return coreEfficiency();
    case CoreTier::standard:
        break;
    }
    // Standard cores have no hue of their own and take the label grey, which depends on the
    // scheme.
    return secondaryLabel();
}

bool isDarkScheme()
{
    // Judged by the window background: a lightness below one half counts as dark.
    return QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor primaryLabel()
{
    return isDarkScheme() ? QColor::fromRgbF(1, 1, 1, 0.85F) : QColor::fromRgbF(0, 0, 0, 0.85F);
}

QColor secondaryLabel()
{
    return isDarkScheme() ? QColor::fromRgbF(1, 1, 1, 0.55F) : QColor::fromRgbF(0, 0, 0, 0.5F);
}

QColor withOpacity(const QColor& color, double opacity)
{
    QColor result = color;
    // Scales the alpha the colour already has: 0.55 at an opacity of 0.5 becomes 0.275. The
    // product should stay between 0 and 1.
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

}
