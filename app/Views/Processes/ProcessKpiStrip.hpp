#pragma once

#include "app/Views/Processes/ProcessPageModel.hpp"

#include <QWidget>

#include <array>

namespace orvantis {

class TelemetryStore;
class GlassKPIPill;

// The page's three key figures: total CPU and memory lead to their pages; the task count is no button.
class ProcessKpiStrip : public QWidget {
    Q_OBJECT
public:
    explicit ProcessKpiStrip(TelemetryStore& store, QWidget* parent = nullptr);

    void refresh();
    GlassKPIPill* pill(std::size_t index) const { return pills_[index]; }

private:
    TelemetryStore& store_;
    std::array<GlassKPIPill*, 3> pills_{};
};

}
