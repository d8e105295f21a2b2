#pragma once

#include "app/Views/Components/DockTileMeterView.hpp"

#include <QIcon>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>
#include <optional>

namespace orvantis
{

// Where the meter is shown: by default the application's window icon.
class DockTileSink
{
public:
    virtual ~DockTileSink() = default;
    // The size the meter is drawn at; 16 or less on either side means "use 128 × 128".
    virtual QSize tileSize() const = 0;
    virtual void show(const DockTileMeterView& meter, QSize size) = 0;
    // The ordinary icon returns.
    virtual void restore() = 0;
};

// Draws the meter into a 128 × 128 image set as the application's window icon; restoring puts back the
// icon the application had before the first meter.
std::unique_ptr<DockTileSink> applicationIconSink();

// The live application icon: receives CPU and memory percentages and the pause state and eases the bars
// from the shown values to the new ones. Main thread only.
class DockTileController final : public QObject
{
    Q_OBJECT
public:
    explicit DockTileController(
        std::unique_ptr<DockTileSink> sink = applicationIconSink(), QObject* parent = nullptr);

    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled);
    void attachIfEnabled();
    void update(double cpuPercent, double ramPercent, bool isPaused);

    double displayedCPU() const { return displayedCPU_; }
    double displayedRAM() const { return displayedRAM_; }
    double targetCPU() const { return targetCPU_; }
    double targetRAM() const { return targetRAM_; }
    bool isAttached() const { return attached_; }
    bool isAnimating() const { return animationStep_ != 0; }

    static constexpr int animationSteps = 5;
    static constexpr int animationStepMs = 45;

private:
    void applyDockAttachment();
    void renderDock(double cpu, double ram, bool isPaused);
    void cancelAnimation();
    void animationTick();
    QSize meterSize() const;

    std::unique_ptr<DockTileSink> sink_;
    DockTileMeterView meterView_;
    QTimer animationTimer_;
    int animationStep_ = 0;
    double animationStartCPU_ = 0;
    double animationStartRAM_ = 0;
    double displayedCPU_ = 0;
    double displayedRAM_ = 0;
    double targetCPU_ = 0;
    double targetRAM_ = 0;
    bool lastIsPaused_ = false;
    bool hasRenderedOnce_ = false;
    bool isEnabled_ = true;
    bool attached_ = false;
    std::optional<DockTileFigure> shownFigure_;
};

}
