#pragma once

#include "app/Views/Components/ScrollingPage.hpp"

namespace orvantis {

class TelemetryStore;
class OverviewHeader;
class OverviewKpiStrip;
class FlightRecorderCard;
class OverviewChartsRow;
class OverviewCoresPreview;
class OverviewTopProcessCard;

// The overview page: header, two strips of key figures, the flight-recorder card, the live charts, the
// cores preview and the top processes, in one scrolling column built once per visit; each refresh
// updates every region in place.
class OverviewView : public ScrollingPage {
    Q_OBJECT
public:
    explicit OverviewView(TelemetryStore& store, QWidget* parent = nullptr);
    ~OverviewView() override;

    OverviewHeader* header() const { return header_; }
    OverviewKpiStrip* kpiStrip() const { return kpiStrip_; }
    OverviewKpiStrip* secondaryKpiStrip() const { return secondaryKpiStrip_; }
    FlightRecorderCard* flightRecorderCard() const { return flightCard_; }
    OverviewChartsRow* chartsRow() const { return chartsRow_; }
    OverviewCoresPreview* coresPreview() const { return coresPreview_; }
    OverviewTopProcessCard* topCPUCard() const { return topCPU_; }
    OverviewTopProcessCard* topMemoryCard() const { return topMemory_; }

protected:
    void refreshRegions() override;

private:
    TelemetryStore& store_;
    OverviewHeader* header_ = nullptr;
    OverviewKpiStrip* kpiStrip_ = nullptr;
    OverviewKpiStrip* secondaryKpiStrip_ = nullptr;
    FlightRecorderCard* flightCard_ = nullptr;
    OverviewChartsRow* chartsRow_ = nullptr;
    OverviewCoresPreview* coresPreview_ = nullptr;
    OverviewTopProcessCard* topCPU_ = nullptr;
    OverviewTopProcessCard* topMemory_ = nullptr;
};

}
