/*
 * Turns CPU and memory percentages into a live application icon. update() cleans the values and
 * stores them as targets; the first pair is drawn at once, later ones are eased over timer ticks.
 * Drawing goes through renderDock, which passes the meter to the sink only when its figure
 * changed. The icon sink saves the ordinary icon before the first meter, holds the latest meter
 * while no window could carry it, and puts the saved icon back on restore.
 */
#include "app/Views/Components/DockTileController.hpp"

#include <QApplication>
#include <QPixmap>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace orvantis
{

namespace
{

constexpr QSize fallbackMeterSize(128, 128);

// Whether a window that carries the application's icon (in a task bar or a window switcher) is
// shown, minimised ones included; panels, popups and the tray icon's own window carry none.
bool anyWindowShowsTheIcon()
{
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* window) {
        const Qt::WindowType type = window->type();
        return window->isVisible() && !window->flags().testFlag(Qt::BypassWindowManagerHint)
            && (type == Qt::Window || type == Qt::Dialog);
    });
}

// Calls back whenever a window is about to show.
class WindowShowWatch final : public QObject
{
public:
    explicit WindowShowWatch(std::function<void()> onShow)
        : onShow_(std::move(onShow))
    {
        // A filter on the application object sees the events of all main-thread objects, so it
        // must return false to let them through. Qt removes it when this object is destroyed. The
        // application has to exist by now.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow()) {
            onShow_();
        }
        return false;
    }

private:
    std::function<void()> onShow_;
};

class ApplicationIconSink final : public DockTileSink
{
public:
    QSize tileSize() const override { return fallbackMeterSize; }

    void show(const DockTileMeterView& meter, QSize size) override
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
            return;
        }
        // Saved once only: on a later call windowIcon() could already be a meter, and restore()
        // would then bring that back.
        if (!showing_) {
            ordinaryIcon_ = QGuiApplication::windowIcon();
            showing_ = true;
        }
        // With no window to carry it the icon is seen nowhere: the latest meter waits for one.
        if (!anyWindowShowsTheIcon()) {
            // Keeps a copy and replaces any earlier one, so drawing is put off until a window
            // shows and outdated meters are never drawn.
            pending_ = std::pair { meter, size };
            if (!watch_) {
                watch_ = std::make_unique<WindowShowWatch>([this] { showPending(); });
            }
            return;
        }
        pending_.reset();
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(meter.render(size))));
    }

    void restore() override
    {
        // Both go before the early return; otherwise the next window to show could put a meter
        // over the restored icon.
        pending_.reset();
        watch_.reset();
        if (!showing_ || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
            return;
        }
        QGuiApplication::setWindowIcon(ordinaryIcon_);
        showing_ = false;
    }

private:
    // Runs for each top-level widget shown, and does nothing unless a meter is waiting.
    void showPending()
    {
        if (pending_) {
            QGuiApplication::setWindowIcon(
                QIcon(QPixmap::fromImage(pending_->first.render(pending_->second))));
            pending_.reset();
        }
    }

    QIcon ordinaryIcon_;
    bool showing_ = false;
    std::optional<std::pair<DockTileMeterView, QSize>> pending_;
    std::unique_ptr<WindowShowWatch> watch_;
};

double sanitisedPercent(double value)
{
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 100.0);
}

double ratio(double percent)
{
    const double value = percent / 100;
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

// Ease-out: fast start, gentle arrival.
double easing(int step)
{
    // Steps 1 to 4 of 5 give about 0.39, 0.67, 0.87 and 0.97. Going from 20 to 70, the first step
    // shows about 39.4.
    return 1 - std::pow(1 - double(step) / DockTileController::animationSteps, 2.2);
}

}

std::unique_ptr<DockTileSink> applicationIconSink()
{
    return std::make_unique<ApplicationIconSink>();
}

DockTileController::DockTileController(std::unique_ptr<DockTileSink> sink, QObject* parent)
    : QObject(parent)
    , sink_(std::move(sink))
{
    animationTimer_.setInterval(animationStepMs);
    animationTimer_.setTimerType(Qt::PreciseTimer);
    connect(&animationTimer_, &QTimer::timeout, this, &DockTileController::animationTick);
}

void DockTileController::setEnabled(bool enabled)
{
    if (enabled == isEnabled_) {
        return;
    }
    isEnabled_ = enabled;
    applyDockAttachment();
}

void DockTileController::attachIfEnabled()
{
    applyDockAttachment();
}

QSize DockTileController::meterSize() const
{
    const QSize size = sink_->tileSize();
    return size.width() > 16 && size.height() > 16 ? size : fallbackMeterSize;
}

void DockTileController::applyDockAttachment()
{
    if (isEnabled_) {
        renderDock(targetCPU_, targetRAM_, lastIsPaused_);
        return;
    }
    cancelAnimation();
    hasRenderedOnce_ = false;
    attached_ = false;
    // Forgetting the figure makes the next renderDock reach the sink even with unchanged values;
    // otherwise the ordinary icon would stay after enabling again.
    shownFigure_.reset();
    sink_->restore();
}

void DockTileController::renderDock(double cpu, double ram, bool isPaused)
{
    attached_ = true;
    hasRenderedOnce_ = true;
    displayedCPU_ = cpu;
    displayedRAM_ = ram;
    meterView_.cpuRatio = ratio(cpu);
    meterView_.ramRatio = ratio(ram);
    meterView_.isPaused = isPaused;
    // Handing a picture to the desktop costs far more than drawing it: only a new figure goes out.
    const QSize size = meterSize();
    DockTileFigure figure = meterView_.figure(size);
    if (figure == shownFigure_) {
        return;
    }
    shownFigure_ = figure;
    sink_->show(meterView_, size);
}

void DockTileController::update(double cpuPercent, double ramPercent, bool isPaused)
{
    const double cpu = sanitisedPercent(cpuPercent);
    const double ram = sanitisedPercent(ramPercent);
    const double previousCPU = targetCPU_;
    const double previousRAM = targetRAM_;
    const bool previousPaused = lastIsPaused_;
    targetCPU_ = cpu;
    targetRAM_ = ram;
    lastIsPaused_ = isPaused;

    // Targets are kept up to date while disabled, so enabling draws the latest values at once.
    if (!isEnabled_) {
        displayedCPU_ = cpu;
        displayedRAM_ = ram;
        return;
    }
    // From 40 to 40.5 starts nothing, from 40 to 41 does. An animation already running goes on and
    // ends at the new targets.
    if (hasRenderedOnce_ && std::abs(cpu - previousCPU) < 0.8 && std::abs(ram - previousRAM) < 0.8
        && isPaused == previousPaused) {
        return;
    }
    cancelAnimation();
    if (!hasRenderedOnce_) {
        renderDock(cpu, ram, isPaused);
        return;
    }
    // Starts from what is shown, not from the old target, so an update in mid-animation causes no
    // jump.
    animationStartCPU_ = displayedCPU_;
    animationStartRAM_ = displayedRAM_;
    animationStep_ = 0;
    // The first step is drawn without waiting for the timer; the other four follow 45 ms apart,
    // about 180 ms in all.
    animationTick();
    animationTimer_.start();
}

void DockTileController::animationTick()
{
    ++animationStep_;
    if (animationStep_ >= animationSteps) {
        cancelAnimation();
        // Draws the targets themselves, so the end value carries no easing remainder.
        renderDock(targetCPU_, targetRAM_, lastIsPaused_);
        return;
    }
    const double f = easing(animationStep_);
    renderDock(animationStartCPU_ + (targetCPU_ - animationStartCPU_) * f,
        animationStartRAM_ + (targetRAM_ - animationStartRAM_) * f, lastIsPaused_);
}

void DockTileController::cancelAnimation()
{
    animationTimer_.stop();
    // A step of 0 is what isAnimating() reads as idle.
    animationStep_ = 0;
}

}
