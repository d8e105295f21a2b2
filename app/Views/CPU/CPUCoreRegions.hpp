#pragma once

#include "app/Views/CPU/CPUPageModel.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"

#include <map>
#include <optional>
#include <vector>

namespace orvantis {

class TelemetryStore;
class CoreTileGrid;
class CoreLoadBarChartView;

// What both core regions show this tick: the shown cores and how to describe each.
struct CoreRegionInput {
    const std::vector<CoreCPUSample>& shown;
    CPUPageModel::CoreContext context;
    // Topologies only on a host with more than one tier.
    const CPUPageModel::TopologyIndex* topologies = nullptr;
    const std::vector<std::vector<double>>& perCoreHistory;
    std::optional<int> selectedCoreID;
};

// The per-core grid card: one detailed tile per shown core; a click reports the core.
class CPUCoreGridCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit CPUCoreGridCard(QWidget* parent = nullptr);

    // split: 160–230 pt tiles with 46 pt sparklines; allCores: 185–260 with 62.
    void setMode(CPUMode mode);
    void refresh(const CoreRegionInput& input);
    CoreTileGrid* grid() const { return grid_; }

signals:
    void coreClicked(int coreId);

private:
    CoreTileGrid* grid_ = nullptr;
};

// The heat map: a card of heat cells and a card with the per-core bar chart, in snapshot order.
class CPUHeatmapSection : public QWidget {
    Q_OBJECT
public:
    explicit CPUHeatmapSection(QWidget* parent = nullptr);

    void refresh(const CoreRegionInput& input, const std::map<int, CoreTier>& coreTiers);
    GlassSectionCard* heatCard() const { return heatCard_; }
    GlassSectionCard* barCard() const { return barCard_; }
    CoreTileGrid* cells() const { return cells_; }
    CoreLoadBarChartView* barChart() const { return bars_; }

private:
    GlassSectionCard* heatCard_ = nullptr;
    GlassSectionCard* barCard_ = nullptr;
    CoreTileGrid* cells_ = nullptr;
    CoreLoadBarChartView* bars_ = nullptr;
};

}
