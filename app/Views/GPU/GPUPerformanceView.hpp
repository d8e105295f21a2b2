#pragma once

#include "app/Views/GPU/GPUPageModel.hpp"

#include <QWidget>

class QScrollArea;

namespace orvantis {

class TelemetryStore;
class PerformancePageHeader;
class GPUUtilizationCard;
class GPUMetricsRow;
class PageRefresh;

// The GPU page: header, utilisation chart and the engines and memory cards, built once per visit and
// updated in place by one refresh per tick while shown.
class GPUPerformanceView : public QWidget {
    Q_OBJECT
public:
    explicit GPUPerformanceView(TelemetryStore& store, QWidget* parent = nullptr);

    PerformancePageHeader* header() const { return header_; }
    GPUUtilizationCard* utilizationCard() const { return chartCard_; }
    GPUMetricsRow* metricsRow() const { return metricsRow_; }
    QScrollArea* scrollArea() const { return scroll_; }
    int refreshCount() const;
    void refreshNow();

    // Which kind of host the store shows.
    static GPUPageModel::HostKind hostKind(const TelemetryStore& store);

private:
    TelemetryStore& store_;
    QScrollArea* scroll_ = nullptr;
    PerformancePageHeader* header_ = nullptr;
    GPUUtilizationCard* chartCard_ = nullptr;
    GPUMetricsRow* metricsRow_ = nullptr;
    PageRefresh* refresh_ = nullptr;
};

}
