#pragma once

#include "app/Views/Overview/OverviewModel.hpp"

#include <QWidget>

#include <array>

namespace orvantis {

class TelemetryStore;
class GlassKPIPill;

// A row of four key-figure pills; a pill with a target page shows that page when clicked.
class OverviewKpiStrip : public QWidget {
    Q_OBJECT
public:
    // `clickable` tells, per pill, whether it has a target page (fixed for the page's life).
    OverviewKpiStrip(TelemetryStore& store, std::array<bool, 4> clickable, QWidget* parent = nullptr);

    void setPills(const std::array<OverviewModel::Pill, 4>& pills);
    GlassKPIPill* pill(std::size_t index) const { return pills_[index]; }

private:
    TelemetryStore& store_;
    std::array<GlassKPIPill*, 4> pills_{};
    std::array<std::optional<NavSection>, 4> targets_{};
};

}
