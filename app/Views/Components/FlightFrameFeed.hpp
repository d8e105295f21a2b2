#pragma once

#include "app/Views/Components/ChartScrubState.hpp"
#include "app/Views/Components/FlightWindowQuery.hpp"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orvantis {

class TelemetryStore;
class HoverableChartView;
class FlightSnapshotPanel;

// What a time-travel card shares: the shown host's recorded frames of one window, read off the main
// thread after every recorded frame while the card is visible, and the scrub state over them. A window
// or host change drops pin, hover and sticky and asks anew; every hover end starts its own release
// timer. `changed` asks the card to redraw.
class FlightFrameFeed : public QObject {
    Q_OBJECT
public:
    // Without a runner the store's flight recorder is read. `card` is the widget whose visibility
    // decides whether frames are read.
    FlightFrameFeed(TelemetryStore& store, QWidget* card, FlightWindowQuery::Runner runner = {});

    // Wires the chart's hover and click and the panel's unpin and pointer to the scrub state.
    void attach(HoverableChartView* chart, FlightSnapshotPanel* panel);

    FlightTimeWindow window() const { return window_; }
    // Drops the list, pin, hover and sticky; the caller asks anew. False when it is the window shown.
    bool selectWindow(FlightTimeWindow window);
    // Asks for the window as of now; hidden, nothing is read (showing the card asks again).
    void request();
    // Another host shown: a new list.
    void hostMayHaveChanged();

    const ChartScrubState& scrub() const { return scrub_; }
    // The list the chart shows; none while a window or host change waits for its answer.
    const std::optional<std::vector<FlightFrame>>& frames() const { return frames_; }
    std::int64_t windowStartMs() const { return windowStartMs_; }
    bool hasFrames() const { return frames_ && !frames_->empty(); }

signals:
    void changed();

private:
    void applyAnswer(const FlightWindowQuery::Answer& answer);
    void clearForNewList();
    void chartHovered(std::optional<int> index);

    TelemetryStore& store_;
    QWidget* card_;
    FlightWindowQuery* query_ = nullptr;
    FlightTimeWindow window_ = FlightTimeWindow::oneMinute;
    std::string hostKey_;
    ChartScrubState scrub_;
    std::optional<std::vector<FlightFrame>> frames_;
    std::int64_t windowStartMs_ = 0;
};

}
