#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;

namespace orvantis {

class TelemetryStore;
class OverviewHeader;
class OverviewKpiStrip;
class FlightRecorderCard;
class OverviewChartsRow;
class OverviewCoresPreview;
class OverviewTopProcessCard;
class PageRefresh;

// The overview page: header, two strips of key figures, the flight-recorder card, the live charts, the
// cores preview and the top processes, in one scrolling column built once per visit. The store's
// signals of one tick coalesce into one refresh per event-loop turn that updates every region in
// place; while the page is hidden or its window minimised nothing is done, and one refresh follows
// the show.
class OverviewView : public QWidget {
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
    QScrollArea* scrollArea() const { return scroll_; }
    // Refreshes run so far (each one updates every region).
    int refreshCount() const;
    // Runs the pending refresh now (tests, benchmarks).
    void refreshNow();

private:
    void refreshRegions();

    TelemetryStore& store_;
    QScrollArea* scroll_ = nullptr;
    OverviewHeader* header_ = nullptr;
    OverviewKpiStrip* kpiStrip_ = nullptr;
    OverviewKpiStrip* secondaryKpiStrip_ = nullptr;
    FlightRecorderCard* flightCard_ = nullptr;
    OverviewChartsRow* chartsRow_ = nullptr;
    OverviewCoresPreview* coresPreview_ = nullptr;
    OverviewTopProcessCard* topCPU_ = nullptr;
    OverviewTopProcessCard* topMemory_ = nullptr;
    PageRefresh* refresh_ = nullptr;
};

}
