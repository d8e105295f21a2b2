/*
 * Turns telemetry snapshots into display figures, turns those into labelled and coloured texts for
 * three layouts, and decides where the panel sits and how a drag moves it. Data flows one way:
 * `figures()` cleans and converts the readings, then `microPill`, `compactBars` or `aiDev` formats
 * the result in the chosen language. The placement functions work from their arguments alone.
 * `DragTracker` is the one part that keeps state between calls, and it expects a press before
 * moves and a release.
 */
#include "app/Views/HUD/HudModel.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "core/Formatting/Formatters.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orvantis::HudModel {

namespace {

constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;
constexpr double mebibyte = 1024.0 * 1024.0;
constexpr double minimumFill = 4;
constexpr int touchWidth = 120;
constexpr int touchHeight = 60;
constexpr double dragThreshold = 4;

// `fromStdString` decodes UTF-8, which the arrows in the network text of `aiDev` depend on.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// NaN and both infinities become 0. Without this a single NaN estimate would turn the whole power
// sum into NaN.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

}

Figures figures(const Sources& sources)
{
    Figures result;
    if (sources.cpu)
        result.cpuPercent = finiteOrZero(sources.cpu->totalPercent);
    if (sources.memory) {
        result.memoryUsedGB = static_cast<double>(sources.memory->usedBytes) / gibibyte;
        // A total of 0 leaves the percentage at 0 instead of dividing by it. With 12 GiB used of
        // 16 GiB the result is 75.
        if (sources.memory->totalBytes > 0) {
            const double percent = static_cast<double>(sources.memory->usedBytes) /
                                   static_cast<double>(sources.memory->totalBytes) * 100;
            result.memoryPercent = std::clamp(percent, 0.0, 100.0);
        }
    }
    if (sources.gpu) {
        result.gpuPercent = finiteOrZero(sources.gpu->deviceUtilizationPercent);
        result.gpuMemoryGB = static_cast<double>(sources.gpu->allocatedMemoryBytes) / gibibyte;
    }
    // Both optionals are tested before the value is read. A reading of 0, below 0 or NaN fails the
    // comparison and leaves the temperature empty, which makes the layouts drop their temperature
    // entry.
    if (sources.thermal && sources.thermal->cpuAverageCelsius && *sources.thermal->cpuAverageCelsius > 0)
        result.temperature = *sources.thermal->cpuAverageCelsius;
    for (const ProcessEntry& entry : sources.processes)
        result.powerWatts += finiteOrZero(entry.powerWattsEstimate);
    // The sum is checked, not its parts, so one non-finite rate zeroes the combined disk figure.
    // The network rates below are checked separately. A sum of 52,428,800 bytes per second gives
    // 50.
    if (sources.disk)
        result.diskMBps = finiteOrZero(sources.disk->readBytesPerSec + sources.disk->writeBytesPerSec) / mebibyte;
    if (sources.network) {
        result.netDownMBps = finiteOrZero(sources.network->rxBytesPerSec) / mebibyte;
        result.netUpMBps = finiteOrZero(sources.network->txBytesPerSec) / mebibyte;
    }
    return result;
}

Figures figures(const TelemetryStore& store)
{
    // The initialisers are positional and must follow the member order of `Sources`. That struct
    // holds references, so it is built inside the call and not kept.
    return figures(Sources { store.currentCPU(), store.currentMemory(), store.currentGPU(), store.currentDisk(),
        store.currentNetwork(), store.currentThermal(), store.processes() });
}

std::vector<Tag> microPill(const Figures& f, ResolvedLanguage language)
{
    std::vector<Tag> tags {
        { QStringLiteral("CPU"), text(Formatters::percent(f.cpuPercent, 0, language)), Theme::heatColor(f.cpuPercent) },
        { QStringLiteral("RAM"), text(Formatters::decimal(f.memoryUsedGB, 1, language)) + QLatin1Char('G'),
            Theme::ramApp() },
        { QStringLiteral("GPU"), text(Formatters::percent(f.gpuPercent, 0, language)), Theme::gpuAccent() },
    };
    // Added last, so the first three tags keep their places whether or not a temperature is known.
    if (f.temperature)
        tags.push_back({ QStringLiteral("T"), text(Formatters::temperature(*f.temperature, 0, language)),
            Theme::thermalColor(*f.temperature) });
    return tags;
}

// The ratios of the three percentages are passed on unclamped, because `barFillWidth` limits them
// when the fill is measured.
std::vector<Bar> compactBars(const Figures& f, ResolvedLanguage language)
{
    std::vector<Bar> bars {
        { QStringLiteral("CPU"), text(Formatters::percent(f.cpuPercent, 0, language)), f.cpuPercent / 100,
            Theme::heatColor(f.cpuPercent) },
        { QStringLiteral("GPU"), text(Formatters::percent(f.gpuPercent, 0, language)), f.gpuPercent / 100,
            Theme::gpuAccent() },
        { QStringLiteral("RAM"), text(Formatters::percent(f.memoryPercent, 0, language)), f.memoryPercent / 100,
            Theme::ramApp() },
    };
    // Temperature has no natural percentage, so the bar is full at 105 °C: 84 °C gives 0.8, and
    // 110 °C is capped at 1.
    if (f.temperature)
        bars.push_back({ QStringLiteral("Temp"), text(Formatters::temperature(*f.temperature, 0, language)),
            std::min(*f.temperature / 105, 1.0), Theme::thermalColor(*f.temperature) });
    return bars;
}

std::array<std::vector<Tag>, 2> aiDev(const Figures& f, ResolvedLanguage language)
{
    // The three rates keep a full stop in both languages.
    return { {
        {
            { QStringLiteral("GPU"), text(Formatters::percent(f.gpuPercent, 0, language)), Theme::gpuAccent() },
            { QStringLiteral("VRAM"), text(Formatters::decimal(f.gpuMemoryGB, 1, language)) + QStringLiteral(" GB"),
                Theme::ramApp() },
            { QStringLiteral("PWR"), text(fmt::format("{:.1f} W", f.powerWatts)), Theme::warningAmber() },
        },
        {
            { QStringLiteral("Disk"), text(fmt::format("{:.1f} MB/s", f.diskMBps)), Theme::diskRead() },
            { QStringLiteral("Net"), text(fmt::format("↓{:.1f} ↑{:.1f}", f.netDownMBps, f.netUpMBps)),
                Theme::netDown() },
        },
    } };
}

double barFillWidth(double ratio, double width)
{
    // NaN is handled first because `std::clamp` would hand it straight back, all its comparisons
    // being false.
    const double clamped = std::isnan(ratio) ? 0 : std::clamp(ratio, 0.0, 1.0);
    // The minimum is applied after scaling. For a width of 100, a ratio of 0.5 gives 50 and a
    // ratio of 0 gives 4; a width below 4 still gives 4.
    return std::max(clamped * width, minimumFill);
}

QString title(const TelemetryStore& store)
{
    if (const auto host = store.activeRemoteHost())
        return OutsideText::plain(std::string_view(host->displayName));
    return QStringLiteral("Orvantis HUD");
}

std::optional<QPoint> savedOrigin(const QVariant& x, const QVariant& y)
{
    if (!x.isValid() || !y.isValid())
        return std::nullopt;
    bool xOk = false;
    bool yOk = false;
    const double xValue = x.toDouble(&xOk);
    const double yValue = y.toDouble(&yOk);
    // A conversion can succeed and still yield infinity or NaN, so finiteness is tested besides
    // the two flags.
    if (!xOk || !yOk || !std::isfinite(xValue) || !std::isfinite(yValue))
        return std::nullopt;
    // Far beyond any screen: such a value touches nothing and falls back to the default place.
    constexpr double limit = 1e7;
    // This must precede the rounding below: values up to ten million fit an `int`, so the casts
    // cannot overflow.
    if (std::abs(xValue) > limit || std::abs(yValue) > limit)
        return std::nullopt;
    return QPoint(static_cast<int>(std::lround(xValue)), static_cast<int>(std::lround(yValue)));
}

QPoint placeOrigin(std::optional<QPoint> saved, const std::vector<QRect>& availableAreas, int primaryIndex)
{
    if (saved) {
        // Overlap is enough; the corner need not lie fully inside. On a screen starting at x = 0,
        // a saved x of -100 still covers 0 to 19 and is kept, while -120 ends at -1 and is
        // rejected.
        const QRect touch(*saved, QSize(touchWidth, touchHeight));
        for (const QRect& area : availableAreas)
            if (area.intersects(touch))
                return *saved;
    }
    if (availableAreas.empty())
        return creationOrigin;
    // An index of -1 or past the end selects area 0, which exists because the empty list has
    // already returned.
    const bool primaryKnown = primaryIndex >= 0 && primaryIndex < static_cast<int>(availableAreas.size());
    const QRect& area = availableAreas[primaryKnown ? static_cast<std::size_t>(primaryIndex) : 0];
    // For an area at (0, 25) of 1440 × 875 this gives (1160, 45). A panel of `creationSize`, 250
    // wide, then ends 30 px before the right edge.
    return QPoint(area.x() + area.width() - 280, area.y() + 20);
}

std::optional<QRect> fittedFrame(const QRect& frame, QSize fitting)
{
    if (fitting.width() <= 40 || fitting.height() <= 20)
        return std::nullopt;
    // Both differences must be small to skip the resize: 250 × 120 against 251 × 121 gives none,
    // while 252 × 120 gives a new frame.
    if (std::abs(frame.width() - fitting.width()) <= 1 && std::abs(frame.height() - fitting.height()) <= 1)
        return std::nullopt;
    return QRect(frame.topLeft(), fitting);
}

// Returns false so that the control under the pointer still gets the press; whether it is a click
// or a drag is not known yet.
bool DragTracker::press(QPointF globalMouse, QPoint origin)
{
    startMouse_ = globalMouse;
    startOrigin_ = origin;
    dragging_ = false;
    return false;
}

bool DragTracker::move(QPointF globalMouse, std::optional<QPoint>& moveTo)
{
    moveTo.reset();
    if (!startMouse_)
        return false;
    // Measured from the press, not from the previous event, so rounding errors do not add up.
    // Global coordinates are needed because local ones would shift as the panel moves.
    const QPointF d = globalMouse - *startMouse_;
    // The threshold counts until the drag starts: (3, 2) is about 3.6 px and is ignored, (3, 3) is
    // about 4.2 px and starts it. Afterwards even a return to the starting point moves the panel.
    if (!dragging_ && std::hypot(d.x(), d.y()) < dragThreshold)
        return false;
    dragging_ = true;
    moveTo = startOrigin_ + d.toPoint();
    return true;
}

bool DragTracker::release(QPoint origin, std::optional<QPoint>& finished)
{
    finished.reset();
    // Read before `reset()` clears it. A press that never became a drag returns false, so the
    // control can finish its click.
    const bool wasDragging = dragging_;
    reset();
    if (!wasDragging)
        return false;
    finished = origin;
    return true;
}

// `startOrigin_` keeps its old value, which is not used again until the next press, since `move`
// stops while `startMouse_` is empty.
void DragTracker::reset()
{
    startMouse_.reset();
    dragging_ = false;
}

}
