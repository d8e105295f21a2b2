#pragma once

#include "app/Views/Overview/OverviewModel.hpp"

#include <QWidget>

#include <array>

class QGridLayout;

namespace orvantis {

class TelemetryStore;
class GlassKPIPill;

// A row of four key-figure pills; a pill with a target page shows that page when clicked. Where four in a
// row would cut a figure, they flow into two rows of two (one column at the narrowest).
class OverviewKpiStrip : public QWidget {
    Q_OBJECT
public:
    // `clickable` tells, per pill, whether it has a target page (fixed for the page's life).
    OverviewKpiStrip(TelemetryStore& store, std::array<bool, 4> clickable, QWidget* parent = nullptr);

    void setPills(const std::array<OverviewModel::Pill, 4>& pills);
    GlassKPIPill* pill(std::size_t index) const { return pills_[index]; }
    int columnCount() const { return columns_; }
    // The most columns whose pills show every text whole at `width` (at least one).
    int columnsFor(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePills(int columns);

    TelemetryStore& store_;
    QGridLayout* grid_ = nullptr;
    std::array<GlassKPIPill*, 4> pills_{};
    std::array<std::optional<NavSection>, 4> targets_{};
    int columns_ = 0;
};

}
