/*
 * Declares a widget with two chart cards and their details buttons, refilled from a store on
 * request.
 */
#pragma once

#include <QWidget>

namespace orvantis {

class TelemetryStore;
class GlassSectionCard;
class GlassButton;
class LiveAreaChartView;

// The live CPU and memory charts of the store's history, each with a button to its page.
class OverviewChartsRow : public QWidget {
    Q_OBJECT
public:
    OverviewChartsRow(TelemetryStore& store, QWidget* parent = nullptr);

    // Needed once after construction and again after store changes, since the row does not
    // subscribe to them itself.
    void refresh();
    GlassSectionCard* cpuCard() const { return cpuCard_; }
    GlassSectionCard* memoryCard() const { return memoryCard_; }
    LiveAreaChartView* cpuChart() const { return cpuChart_; }
    LiveAreaChartView* memoryChart() const { return memoryChart_; }
    GlassButton* cpuDetails() const { return cpuDetails_; }
    GlassButton* memoryDetails() const { return memoryDetails_; }

private:
    // Held by reference, so the store must outlive this widget.
    TelemetryStore& store_;
    GlassSectionCard* cpuCard_ = nullptr;
    GlassSectionCard* memoryCard_ = nullptr;
    LiveAreaChartView* cpuChart_ = nullptr;
    LiveAreaChartView* memoryChart_ = nullptr;
    GlassButton* cpuDetails_ = nullptr;
    GlassButton* memoryDetails_ = nullptr;
    // Memory size in bytes that the memory chart's axis was last built for.
    std::uint64_t memoryAxisBytes_ = 0;
};

}
