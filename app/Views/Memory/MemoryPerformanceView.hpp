#pragma once

#include "app/Views/Components/FlightWindowQuery.hpp"

#include <QWidget>

class QScrollArea;

namespace orvantis {

class TelemetryStore;
class PerformancePageHeader;
class MemoryChartCard;
class MemoryCompositionCard;
class MemoryMetricsRow;
class PageRefresh;

// The memory page: header, the time-travel chart, the composition and the metrics with the top
// processes, built once per visit (so its chart state starts afresh) and updated in place by one
// refresh per tick while shown.
class MemoryPerformanceView : public QWidget {
    Q_OBJECT
public:
    explicit MemoryPerformanceView(TelemetryStore& store, QWidget* parent = nullptr,
                                   FlightWindowQuery::Runner runner = {});

    PerformancePageHeader* header() const { return header_; }
    MemoryChartCard* chartCard() const { return chartCard_; }
    MemoryCompositionCard* compositionCard() const { return composition_; }
    MemoryMetricsRow* metricsRow() const { return metricsRow_; }
    QScrollArea* scrollArea() const { return scroll_; }
    int refreshCount() const;
    void refreshNow();

private:
    TelemetryStore& store_;
    QScrollArea* scroll_ = nullptr;
    PerformancePageHeader* header_ = nullptr;
    MemoryChartCard* chartCard_ = nullptr;
    MemoryCompositionCard* composition_ = nullptr;
    MemoryMetricsRow* metricsRow_ = nullptr;
    PageRefresh* refresh_ = nullptr;
};

}
