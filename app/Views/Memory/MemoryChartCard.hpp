#pragma once

#include "app/Views/Components/FlightWindowQuery.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Memory/MemoryChartState.hpp"

#include <QColor>

#include <optional>
#include <utility>
#include <string>
#include <vector>

class QBoxLayout;

namespace orvantis {

class TelemetryStore;
class ChartReadout;
class GlassSegmentedControl;
class LiveAreaChartView;
class LiveStackedAreaChartView;
class FlightSnapshotPanel;

// "Real-Time Memory Usage History": used memory over the recorded frames of the chosen window, with
// hover, sticky and pin into the snapshot panel, falling back to the live history when the window has
// no frames; the breakdown shows the live history as stacked layers. Frames are read off the main thread
// when the window, the host or the recorder's revision changes while the card is visible.
class MemoryChartCard : public GlassSectionCard {
    Q_OBJECT
public:
    // Without a runner the card reads the store's flight recorder.
    explicit MemoryChartCard(TelemetryStore& store, QWidget* parent = nullptr, FlightWindowQuery::Runner runner = {});

    // Redraws from the store's history, hardware and language.
    void refresh();
    void selectWindow(FlightTimeWindow window);
    void selectMode(MemoryChartMode mode);

    const MemoryChartState& state() const { return state_; }
    const std::optional<std::vector<FlightFrame>>& frames() const { return frames_; }
    bool isRecordedMode() const;
    LiveAreaChartView* chart() const { return chart_; }
    LiveStackedAreaChartView* breakdownChart() const { return stacked_; }
    FlightSnapshotPanel* panel() const { return panel_; }
    ChartReadout* readout() const { return readout_; }
    GlassSegmentedControl* windowPicker() const { return windowPicker_; }
    GlassSegmentedControl* modePicker() const { return modePicker_; }
    // Frame reads asked for so far.
    int requestCount() const { return requests_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestFrames();
    void applyAnswer(const FlightWindowQuery::Answer& answer);
    void hostMayHaveChanged();
    void chartHovered(std::optional<int> index);
    void placeReadout();

    TelemetryStore& store_;
    FlightWindowQuery* query_ = nullptr;
    MemoryChartState state_;
    std::string hostKey_;
    std::optional<std::vector<FlightFrame>> frames_;
    std::int64_t windowStartMs_ = 0;
    int requests_ = 0;
    // The chart's last style: total memory and colour.
    std::pair<std::uint64_t, QRgb> chartStyle_{0, 0};

    QBoxLayout* pickerRow_ = nullptr;
    QBoxLayout* readoutRow_ = nullptr;
    ChartReadout* readout_ = nullptr;
    GlassSegmentedControl* windowPicker_ = nullptr;
    GlassSegmentedControl* modePicker_ = nullptr;
    LiveAreaChartView* chart_ = nullptr;
    LiveStackedAreaChartView* stacked_ = nullptr;
    FlightSnapshotPanel* panel_ = nullptr;
};

}
