#include "app/Views/Components/DockTileController.hpp"

#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr QSize fallbackMeterSize(128, 128);

class ApplicationIconSink final : public DockTileSink {
public:
    QSize tileSize() const override { return fallbackMeterSize; }

    void show(const DockTileMeterView& meter, QSize size) override
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
            return;
        }
        if (!showing_) {
            ordinaryIcon_ = QGuiApplication::windowIcon();
            showing_ = true;
        }
        QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(meter.render(size))));
    }

    void restore() override
    {
        if (!showing_ || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
            return;
        }
        QGuiApplication::setWindowIcon(ordinaryIcon_);
        showing_ = false;
    }

private:
    QIcon ordinaryIcon_;
    bool showing_ = false;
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
    return 1 - std::pow(1 - double(step) / DockTileController::animationSteps, 2.2);
}

}

std::unique_ptr<DockTileSink> applicationIconSink() { return std::make_unique<ApplicationIconSink>(); }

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

void DockTileController::attachIfEnabled() { applyDockAttachment(); }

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
    sink_->show(meterView_, meterSize());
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

    if (!isEnabled_) {
        displayedCPU_ = cpu;
        displayedRAM_ = ram;
        return;
    }
    if (hasRenderedOnce_ && std::abs(cpu - previousCPU) < 0.8 && std::abs(ram - previousRAM) < 0.8
        && isPaused == previousPaused) {
        return;
    }
    cancelAnimation();
    if (!hasRenderedOnce_) {
        renderDock(cpu, ram, isPaused);
        return;
    }
    animationStartCPU_ = displayedCPU_;
    animationStartRAM_ = displayedRAM_;
    animationStep_ = 0;
    animationTick();
    animationTimer_.start();
}

void DockTileController::animationTick()
{
    ++animationStep_;
    if (animationStep_ >= animationSteps) {
        cancelAnimation();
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
    animationStep_ = 0;
}

}
