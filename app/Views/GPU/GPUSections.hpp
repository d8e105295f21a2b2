/*
 * Declares the widgets that show GPU load, engine use and memory. The utilization card is fed with
 * the telemetry history and the metrics row with prepared facts, both through refresh(). The two
 * bar widgets keep the last value given to them and paint from it.
 */
#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/GPU/GPUPageModel.hpp"

#include <QWidget>

#include <array>
#include <optional>

namespace orvantis {

// Only pointers to these types are held here, so declaring the names is enough and their headers
// stay out of this one.
class ChartReadout;
class LiveAreaChartView;
class StatTileView;

// "GPU Utilization (0–100%)": the history's GPU load with the hovered sample's readout.
class GPUUtilizationCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit GPUUtilizationCard(QWidget* parent = nullptr);

    void refresh(const std::vector<TelemetryHistoryPoint>& history, ResolvedLanguage language);
    LiveAreaChartView* chart() const { return chart_; }
    ChartReadout* readout() const { return readout_; }
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }

private:
    void showReadout();

    LiveAreaChartView* chart_ = nullptr;
    ChartReadout* readout_ = nullptr;
    // Empty rather than 0 when nothing is hovered, because 0 is itself a valid sample index.
    std::optional<int> hoveredIndex_;
    std::vector<double> loads_;
    ResolvedLanguage language_ = ResolvedLanguage::en;
};

// One pipeline stage: its title and figure over a capsule bar, painted.
class EngineBarView : public QWidget {
    Q_OBJECT
public:
    explicit EngineBarView(QWidget* parent = nullptr);

    void setBar(const GPUPageModel::EngineBar& bar, ResolvedLanguage language);
    QString title() const { return bar_.title; }
    QString valueText() const { return value_; }
    // The filled share of the bar, 0…1.
    double fraction() const { return GPUPageModel::clampedFraction(bar_.percent / 100); }
    QRectF barRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The percent is on a 0 to 100 scale. fraction() divides by 100 and clamps, so 45 gives 0.45
    // and 130 gives 1.
    GPUPageModel::EngineBar bar_;
    QString value_;
};

// A capsule bar alone (the GPU memory fill), painted.
class CapsuleBarView : public QWidget {
    Q_OBJECT
public:
    CapsuleBarView(double height, QColor color, QWidget* parent = nullptr);

    void setFraction(double fraction);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    // The bar is empty until the first setFraction().
    double fraction_ = 0;
};

// The engines card and the GPU memory card side by side.
class GPUMetricsRow : public QWidget {
    Q_OBJECT
public:
    explicit GPUMetricsRow(QWidget* parent = nullptr);

    void refresh(const GPUPageModel::Facts& facts);
    GlassSectionCard* enginesCard() const { return engines_; }
    GlassSectionCard* memoryCard() const { return memory_; }
    const std::array<EngineBarView*, 3>& engineBars() const { return bars_; }
    CapsuleBarView* memoryBar() const { return memoryBar_; }
    const std::array<StatTileView*, 4>& tiles() const { return tiles_; }

private:
    GlassSectionCard* engines_ = nullptr;
    GlassSectionCard* memory_ = nullptr;
    // The empty braces null the pointers; without them the array would start with indeterminate
    // values.
    std::array<EngineBarView*, 3> bars_{};
    CapsuleBarView* memoryBar_ = nullptr;
    std::array<StatTileView*, 4> tiles_{};
};

}
