#pragma once

#include "app/Views/Components/ChartScrubState.hpp"
#include "app/Views/Components/FlightWindowQuery.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvantis {

class TelemetryStore;
class CapsuleBadge;
class ChartLegend;
class FlightSnapshotPanel;
class GlassSegmentedControl;
class LiveDualAreaChartView;

// The disk page's read and write chart over recorded frames of the chosen window (the live history
// when the window has none), with hover, sticky and pin of one frame and its snapshot below. Frames
// are read off the main thread and only while the card is on screen; a pointer move never reads.
class DiskThroughputCard : public GlassSectionCard {
    Q_OBJECT
public:
    DiskThroughputCard(TelemetryStore& store, QWidget* parent = nullptr, FlightWindowQuery::Runner runner = {});

    // Texts, series and the readout from the store and the frames held.
    void refresh();

    FlightTimeWindow timeWindow() const { return window_; }
    void selectWindow(FlightTimeWindow window);
    const std::optional<std::vector<FlightFrame>>& frames() const { return frames_; }
    const ChartScrubState& scrub() const { return scrub_; }
    LiveDualAreaChartView* chart() const { return chart_; }
    FlightSnapshotPanel* panel() const { return panel_; }
    GlassSegmentedControl* windowPicker() const { return windowPicker_; }
    // The readout's text, empty while the legend shows.
    QString readout() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestFrames();
    void applyAnswer(const FlightWindowQuery::Answer& answer);
    void hostMayHaveChanged();
    void clearForNewList();
    void chartHovered(std::optional<int> index);

    TelemetryStore& store_;
    FlightWindowQuery* query_ = nullptr;
    FlightTimeWindow window_ = FlightTimeWindow::oneMinute;
    std::string hostKey_;
    std::optional<std::vector<FlightFrame>> frames_;
    std::int64_t windowStartMs_ = 0;
    ChartScrubState scrub_;
    CapsuleBadge* readout_ = nullptr;
    ChartLegend* legend_ = nullptr;
    GlassSegmentedControl* windowPicker_ = nullptr;
    LiveDualAreaChartView* chart_ = nullptr;
    FlightSnapshotPanel* panel_ = nullptr;
};

}
