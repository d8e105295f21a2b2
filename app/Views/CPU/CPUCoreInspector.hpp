#pragma once

#include "app/Views/CPU/CPUPageModel.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"

#include <array>
#include <optional>

namespace orvantis {

class TelemetryStore;
class GlassButton;
class CoreTierBadge;
class CPUInspectorChart;
class CPUStatBadge;

// The selected core enlarged: its history as a large sparkline and six figures. The page shows it
// while the selected core is in the sample; the close button asks the page to clear the selection.
class CPUCoreInspector : public GlassSectionCard {
    Q_OBJECT
public:
    explicit CPUCoreInspector(QWidget* parent = nullptr);

    // False when the sample holds no core of that id (the page then hides the card).
    bool refresh(const TelemetryStore& store, const CPUPageModel::TopologyIndex& topologies, int coreId);
    GlassButton* closeButton() const { return close_; }
    std::optional<CoreTier> badgeTier() const { return badgeTier_; }
    const std::array<CPUPageModel::Stat, 6>& stats() const { return stats_; }
    const std::vector<double>& series() const;

signals:
    void closeRequested();

private:
    GlassButton* close_ = nullptr;
    CoreTierBadge* badge_ = nullptr;
    std::optional<CoreTier> badgeTier_;
    CPUInspectorChart* chart_ = nullptr;
    std::array<CPUStatBadge*, 6> statBadges_{};
    std::array<CPUPageModel::Stat, 6> stats_;
};

}
