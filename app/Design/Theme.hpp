#pragma once

#include <QColor>

#include "core/Models/CoreTopology.hpp"
#include "core/Models/TelemetryModels.hpp"

namespace orvantis::Theme {

// The palette (sRGB, opacity 1).
const QColor& cpuUser();
const QColor& cpuSystem();
const QColor& ramApp();
const QColor& ramWired();
const QColor& ramCompressed();
const QColor& ramCached();
const QColor& gpuAccent();
const QColor& diskRead();
const QColor& diskWrite();
const QColor& netDown();
const QColor& netUp();
const QColor& liveGreen();
const QColor& warningAmber();
const QColor& criticalCoral();
const QColor& coreSuper();
const QColor& corePerformance();
const QColor& coreEfficiency();

// Threshold colours; NaN and negative values take the lowest band.
QColor heatColor(double loadPercent);
QColor thermalColor(double celsius);
QColor memoryHeatColor(double percent);
QColor pressureColor(MemoryPressureLevel level);
QColor tierColor(CoreTier tier);

// The adaptive label colours of the current scheme (see isDarkScheme()).
QColor primaryLabel();
QColor secondaryLabel();
// Dark when the application palette's window colour is dark; the appearance setting sets that palette.
bool isDarkScheme();

// A colour with its alpha multiplied by opacity.
QColor withOpacity(const QColor& color, double opacity);

}
