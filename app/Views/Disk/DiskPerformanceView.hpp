#pragma once

#include "app/Views/Components/FlightWindowQuery.hpp"

#include <QWidget>

class QScrollArea;

namespace orvantis {

class TelemetryStore;
class PageRefresh;
class DiskHeader;
class DiskThroughputCard;
class DiskHealthCard;
class DiskVolumesCard;

// The disk page: header, throughput chart with time travel, then the SSD health and volume cards side
// by side, built once per visit. The store's signals of one tick coalesce into one refresh per
// event-loop turn; while the page is hidden or its window minimised nothing is done, and one refresh
// follows the show.
class DiskPerformanceView : public QWidget {
    Q_OBJECT
public:
    explicit DiskPerformanceView(TelemetryStore& store, QWidget* parent = nullptr,
                                 FlightWindowQuery::Runner runner = {});
    ~DiskPerformanceView() override;

    DiskHeader* header() const { return header_; }
    DiskThroughputCard* throughputCard() const { return chart_; }
    DiskHealthCard* healthCard() const { return health_; }
    DiskVolumesCard* volumesCard() const { return volumes_; }
    QScrollArea* scrollArea() const { return scroll_; }
    int refreshCount() const;
    // Runs the pending refresh now (tests, benchmarks).
    void refreshNow();

private:
    void refreshSections();

    TelemetryStore& store_;
    QScrollArea* scroll_ = nullptr;
    DiskHeader* header_ = nullptr;
    DiskThroughputCard* chart_ = nullptr;
    DiskHealthCard* health_ = nullptr;
    DiskVolumesCard* volumes_ = nullptr;
    PageRefresh* refresh_ = nullptr;
};

}
