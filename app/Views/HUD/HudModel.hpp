#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

namespace orvantis {

class TelemetryStore;

// The HUD's figures, texts and window geometry as pure functions.
namespace HudModel {

// Every figure is 0 while its snapshot is missing.
struct Figures {
    double cpuPercent = 0;
    double memoryUsedGB = 0;
    double memoryPercent = 0;
    double gpuPercent = 0;
    double gpuMemoryGB = 0;
    // Present only above 0 °C.
    std::optional<double> temperature;
    double powerWatts = 0;
    double diskMBps = 0;
    double netDownMBps = 0;
    double netUpMBps = 0;
};

struct Sources {
    const std::optional<CPUSnapshot>& cpu;
    const std::optional<MemorySnapshot>& memory;
    const std::optional<GPUSnapshot>& gpu;
    const std::optional<DiskIOSnapshot>& disk;
    const std::optional<NetworkSnapshot>& network;
    const std::optional<ThermalSnapshot>& thermal;
    const std::vector<ProcessEntry>& processes;
};

Figures figures(const Sources& sources);
Figures figures(const TelemetryStore& store);

struct Tag {
    QString label;
    QString value;
    QColor color;
    bool operator==(const Tag&) const = default;
};

struct Bar {
    QString label;
    QString value;
    double ratio = 0;
    QColor color;
    bool operator==(const Bar&) const = default;
};

std::vector<Tag> microPill(const Figures& figures, ResolvedLanguage language);
std::vector<Bar> compactBars(const Figures& figures, ResolvedLanguage language);
std::array<std::vector<Tag>, 2> aiDev(const Figures& figures, ResolvedLanguage language);

// The fill of a bar of width `width`: the ratio clamped to 0…1 (NaN counts as 0), never below 4 px.
double barFillWidth(double ratio, double width);

// The header's title: the shown saved host's display name, else "Orvantis HUD".
QString title(const TelemetryStore& store);

// Window geometry, Qt coordinates (top-left origin, y down, logical pixels).
inline constexpr QPoint creationOrigin { 80, 80 };
inline constexpr QSize creationSize { 250, 120 };

// A saved top-left from the two settings; none when either is missing or not a finite number.
std::optional<QPoint> savedOrigin(const QVariant& x, const QVariant& y);
// Where a new panel goes: the saved top-left when its 120 × 60 corner touches a screen's available
// area, else the default place near the top-right of the primary screen (the first when none is
// primary); with no screen at all the creation origin.
QPoint placeOrigin(std::optional<QPoint> saved, const std::vector<QRect>& availableAreas, int primaryIndex);
// The frame after fitting to the content's size: left and top kept; none when the size is not above
// 40 × 20 or is within 1 px of the frame in both directions.
std::optional<QRect> fittedFrame(const QRect& frame, QSize fitting);

// The panel's own drag: a press anywhere, then 4 px of travel, moves the panel by the whole distance.
class DragTracker {
public:
    // Each returns true when the event is consumed (not handed to the control under the pointer).
    bool press(QPointF globalMouse, QPoint origin);
    // The new origin through `moveTo` once the press has become a drag.
    bool move(QPointF globalMouse, std::optional<QPoint>& moveTo);
    // The final origin through `finished` when a drag ends.
    bool release(QPoint origin, std::optional<QPoint>& finished);
    // Click-through: nothing is tracked.
    void reset();
    bool isDragging() const { return dragging_; }
    bool isTracking() const { return startMouse_.has_value(); }

private:
    std::optional<QPointF> startMouse_;
    QPoint startOrigin_ { 0, 0 };
    bool dragging_ = false;
};

}

}
