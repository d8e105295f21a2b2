#pragma once

#include "app/Views/Components/ChartScrubState.hpp"
#include "app/Views/Components/FlightWindowQuery.hpp"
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
    FlightTimeWindow selectedWindow() const { return window_; }
    void selectWindow(FlightTimeWindow window);
    // New history, language or host: texts and the live series.
    void refresh();

    const ChartScrubState& scrubState() const { return scrub_; }
    const std::optional<std::vector<FlightFrame>>& frames() const { return frames_; }
    LiveAreaChartView* chart() const { return chart_; }
    FlightSnapshotPanel* panel() const { return panel_; }
    GlassSegmentedControl* windowPicker() const { return windowPicker_; }
    // The readout's text; empty while it is hidden.
    QString readoutText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void requestFrames();
    void applyAnswer(const FlightWindowQuery::Answer& answer);
    void hostMayHaveChanged();
    void clearForNewList();
    void redraw();
    void chartHovered(std::optional<int> index);
    bool showsFrames() const { return frames_ && !frames_->empty(); }

    TelemetryStore& store_;
    FlightWindowQuery* query_ = nullptr;
    FlightTimeWindow window_ = FlightTimeWindow::oneMinute;
    std::string hostKey_;
    ChartScrubState scrub_;
    std::optional<std::vector<FlightFrame>> frames_;
    std::int64_t windowStartMs_ = 0;
    bool panelStale_ = true;
    ResolvedLanguage panelLanguage_ = ResolvedLanguage::en;

    CPUReadoutPill* readout_ = nullptr;
    GlassSegmentedControl* windowPicker_ = nullptr;
    LiveAreaChartView* chart_ = nullptr;
    FlightSnapshotPanel* panel_ = nullptr;
};

}
