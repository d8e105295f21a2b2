#pragma once

#include "app/Views/Components/FlightFrameFeed.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvantis {

class TelemetryStore;
class GlassSegmentedControl;
class LiveAreaChartView;
class FlightSnapshotPanel;
class FlightChartPlaceholder;

// The overview's card for travelling back through the flight recorder: one metric of the shown host
// over the last 1 minute, 15 minutes, 1 hour or 24 hours, and the snapshot panel of the hovered, pinned
// or newest frame. The frames are read off the main thread after every recorded frame while the card
// is visible; it works on the last list it got and changes nothing in the store.
class FlightRecorderCard : public GlassSectionCard {
    Q_OBJECT
public:
    // Without a runner the card reads the store's flight recorder.
    explicit FlightRecorderCard(TelemetryStore& store, QWidget* parent = nullptr,
                                FlightWindowQuery::Runner runner = {});

    FlightTimeWindow selectedWindow() const { return feed_->window(); }
    FlightMetricKind selectedMetric() const { return metric_; }
    void selectWindow(FlightTimeWindow window);
    void selectMetric(FlightMetricKind metric);
    // Texts of the store's language.
    void refreshTexts();

    const ChartScrubState& scrubState() const { return feed_->scrub(); }
    // The list the chart shows; none while a window or host change waits for its answer.
    const std::optional<std::vector<FlightFrame>>& frames() const { return feed_->frames(); }
    LiveAreaChartView* chart() const { return chart_; }
    FlightSnapshotPanel* panel() const { return panel_; }
    GlassSegmentedControl* metricPicker() const { return metricPicker_; }
    GlassSegmentedControl* windowPicker() const { return windowPicker_; }
    QColor accent() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    TelemetryStore& store_;
    FlightFrameFeed* feed_ = nullptr;
    FlightMetricKind metric_ = FlightMetricKind::cpu;

    GlassSegmentedControl* metricPicker_ = nullptr;
    GlassSegmentedControl* windowPicker_ = nullptr;
    LiveAreaChartView* chart_ = nullptr;
    FlightChartPlaceholder* placeholder_ = nullptr;
    FlightSnapshotPanel* panel_ = nullptr;
};

}
