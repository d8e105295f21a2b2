#pragma once

#include "app/Views/CPU/CPUPageModel.hpp"
#include "app/Views/Components/FlightWindowQuery.hpp"
#include "app/Views/Components/ScrollingPage.hpp"

#include <map>
#include <optional>

namespace orvantis {

class TelemetryStore;
class CPUHeader;
class CPUControlsStrip;
class CPUTierStrip;
class CPUOverallChartCard;
class CPUCoreInspector;
class CPUCoreGridCard;
class CPUHeatmapSection;
class CPUMetricsSection;

// The CPU page: header, controls, tier strip, the mode's regions and the metrics row in one scrolling
// column. Every region is built once per visit; the mode only shows and hides them, and each refresh
// updates the shown regions in place. The view state starts afresh with every page and is never saved.
class CPUPerformanceView : public ScrollingPage {
    Q_OBJECT
public:
    // Without a runner the chart reads the store's flight recorder.
    explicit CPUPerformanceView(TelemetryStore& store, QWidget* parent = nullptr,
                                FlightWindowQuery::Runner runner = {});
    ~CPUPerformanceView() override;

    CPUMode mode() const { return mode_; }
    CoreSortOrder coreSortOrder() const { return coreSortOrder_; }
    std::optional<CoreTier> selectedTierFilter() const { return selectedTierFilter_; }
    std::optional<int> selectedCoreID() const { return selectedCoreID_; }
    void setMode(CPUMode mode);
    void setCoreSortOrder(CoreSortOrder order);
    // A tier button's press: the tier toggles, none (the "All" button) clears.
    void pressTier(std::optional<CoreTier> tier);
    // A tile's click: selects the core, or clears the selection when it is the selected one.
    void toggleCore(int coreId);
    void closeInspector();

    CPUHeader* header() const { return header_; }
    CPUControlsStrip* controls() const { return controls_; }
    CPUTierStrip* tierStrip() const { return tierStrip_; }
    CPUOverallChartCard* chartCard() const { return chart_; }
    CPUCoreInspector* inspector() const { return inspector_; }
    CPUCoreGridCard* gridCard() const { return grid_; }
    CPUHeatmapSection* heatmap() const { return heatmap_; }
    CPUMetricsSection* metrics() const { return metrics_; }

protected:
    void refreshRegions() override;

private:
    void applyMode();
    void hardwareChanged();
    void refreshCoreRegions();

    TelemetryStore& store_;
    CPUMode mode_ = CPUMode::split;
    CoreSortOrder coreSortOrder_ = CoreSortOrder::coreIndex;
    std::optional<CoreTier> selectedTierFilter_;
    std::optional<int> selectedCoreID_;

    // Looked up once per hardware change.
    CPUPageModel::TopologyIndex topologies_;
    std::map<int, CoreTier> coreTiers_;

    CPUHeader* header_ = nullptr;
    CPUControlsStrip* controls_ = nullptr;
    CPUTierStrip* tierStrip_ = nullptr;
    CPUOverallChartCard* chart_ = nullptr;
    CPUCoreInspector* inspector_ = nullptr;
    CPUCoreGridCard* grid_ = nullptr;
    CPUHeatmapSection* heatmap_ = nullptr;
    CPUMetricsSection* metrics_ = nullptr;
};

}
