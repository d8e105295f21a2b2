#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"

#include <QWidget>

#include <optional>

namespace orvantis {

class TelemetryStore;
class CapsuleBadge;
class ChartLegend;
class LiveDualAreaChartView;
class PageTitleBlock;
class RatePairBlock;

// The network page's title with the primary interface's badge and address, and the download and
// upload rates with their session totals.
class NetworkHeader : public QWidget {
    Q_OBJECT
public:
    explicit NetworkHeader(QWidget* parent = nullptr);
    void refresh(const TelemetryStore& store);
    PageTitleBlock* titleBlock() const { return title_; }
    CapsuleBadge* interfaceBadge() const { return badge_; }
    RatePairBlock* rates() const { return rates_; }

private:
    PageTitleBlock* title_ = nullptr;
    CapsuleBadge* badge_ = nullptr;
    RatePairBlock* rates_ = nullptr;
};

// The live download and upload chart over the store's history, with the hovered sample's readout.
class NetworkThroughputCard : public GlassSectionCard {
    Q_OBJECT
public:
    NetworkThroughputCard(TelemetryStore& store, QWidget* parent = nullptr);
    void refresh();
    LiveDualAreaChartView* chart() const { return chart_; }
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    // Empty while the legend shows.
    QString readout() const;

private:
    TelemetryStore& store_;
    std::optional<int> hoveredIndex_;
    CapsuleBadge* readout_ = nullptr;
    ChartLegend* legend_ = nullptr;
    LiveDualAreaChartView* chart_ = nullptr;
};

}
