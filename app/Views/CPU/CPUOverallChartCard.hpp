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
class CPUReadoutPill;

// The page's chart of total CPU load: the shown host's recorded frames of the chosen window (1 minute
// at first), read off the main thread, scrubbed and pinned through the shared scrub state; without
// frames the store's live history, whose points are read out without a time and never pinned. A window
// or host change drops pin, hover and sticky.
class CPUOverallChartCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit CPUOverallChartCard(TelemetryStore& store, QWidget* parent = nullptr,
                                 FlightWindowQuery::Runner runner = {});

    void setChartHeight(int height);
    FlightTimeWindow selectedWindow() const { return feed_->window(); }
    void selectWindow(FlightTimeWindow window);
    // New history, language or host: texts and the live series.
    void refresh();

    const ChartScrubState& scrubState() const { return feed_->scrub(); }
    const std::optional<std::vector<FlightFrame>>& frames() const { return feed_->frames(); }
    LiveAreaChartView* chart() const { return chart_; }
    FlightSnapshotPanel* panel() const { return panel_; }
    GlassSegmentedControl* windowPicker() const { return windowPicker_; }
    // The readout's text; empty while it is hidden.
    QString readoutText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();

    TelemetryStore& store_;
    FlightFrameFeed* feed_ = nullptr;
    bool panelStale_ = true;
    ResolvedLanguage panelLanguage_ = ResolvedLanguage::en;

    CPUReadoutPill* readout_ = nullptr;
    GlassSegmentedControl* windowPicker_ = nullptr;
    LiveAreaChartView* chart_ = nullptr;
    FlightSnapshotPanel* panel_ = nullptr;
};

}
