/*
 * Keeps the frame list and scrub state behind a chart and its snapshot panel. Store signals lead
 * to request(), which asks the query for the current host and window, and the answer comes back
 * through applyAnswer(). Pointer events go to the scrub state instead and need no new read. Both
 * paths end in changed().
 */
#include "app/Views/Components/FlightFrameFeed.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/HoverableChartView.hpp"

#include <QTimer>
#include <QWidget>

namespace orvantis {

FlightFrameFeed::FlightFrameFeed(TelemetryStore& store, QWidget* card, FlightWindowQuery::Runner runner)
    : QObject(card)
    , store_(store)
    , card_(card)
    , hostKey_(store.activeHostStorageKey())
{
    if (!runner)
        runner = FlightWindowQuery::recorderRunner(store.sharedFlightRecorder());
    query_ = new FlightWindowQuery(std::move(runner), [this](const FlightWindowQuery::Answer& answer) {
        applyAnswer(answer);
    }, this);
    connect(&store_, &TelemetryStore::flightRecorderRevisionChanged, this, &FlightFrameFeed::request);
    connect(&store_, &TelemetryStore::activeRemoteHostIDChanged, this, &FlightFrameFeed::hostMayHaveChanged);
    connect(&store_, &TelemetryStore::savedRemoteHostsChanged, this, &FlightFrameFeed::hostMayHaveChanged);
}

void FlightFrameFeed::attach(HoverableChartView* chart, FlightSnapshotPanel* panel)
{
    connect(chart, &HoverableChartView::hoveredIndexWritten, this, &FlightFrameFeed::chartHovered);
    connect(chart, &HoverableChartView::clicked, this, [this] {
        // A click counts only against a loaded list; while an answer is awaited it is ignored.
        if (frames_) {
            scrub_.click(*frames_);
            emit changed();
        }
    });
    connect(panel, &FlightSnapshotPanel::unpinRequested, this, [this] {
        scrub_.unpin();
        emit changed();
    });
    connect(panel, &FlightSnapshotPanel::hoverChanged, this, [this](bool inside) {
        if (inside)
            scrub_.enterSnapshot();
        else
            scrub_.leaveSnapshot();
        emit changed();
    });
}

bool FlightFrameFeed::selectWindow(FlightTimeWindow window)
{
    if (window == window_)
        return false;
    window_ = window;
    clearForNewList();
    return true;
}

void FlightFrameFeed::request()
{
    if (!card_->isVisible())
        return;
    query_->request(hostKey_, window_);
}

void FlightFrameFeed::hostMayHaveChanged()
{
    std::string key = store_.activeHostStorageKey();
    // Edits to saved hosts can leave the active key as it was, and then the list and any pin must
    // survive.
    if (key == hostKey_)
        return;
    hostKey_ = std::move(key);
    clearForNewList();
    request();
}

void FlightFrameFeed::clearForNewList()
{
    // Scrub state refers to the old list, so the two are dropped together before anyone redraws.
    scrub_.reset();
    frames_.reset();
    emit changed();
}

void FlightFrameFeed::applyAnswer(const FlightWindowQuery::Answer& answer)
{
    // Drops late answers. If the window goes from one minute to one hour during a read, the
    // one-minute answer no longer matches and must not fill the new list.
    if (answer.hostKey != hostKey_ || answer.window != window_)
        return;
    frames_ = answer.frames;
    windowStartMs_ = answer.windowStartMs();
    emit changed();
}

void FlightFrameFeed::chartHovered(std::optional<int> index)
{
    // A true result asks for a delayed release, so changed() fires now and again when the timer
    // runs out. Passing this as context drops the timer if the feed is destroyed first.
    if (scrub_.hover(index)) {
        // Each hover end has its own timer, never cancelled.
        QTimer::singleShot(ChartScrubState::releaseDelayMs, this, [this] {
            scrub_.releaseTimerFired();
            emit changed();
        });
    }
    emit changed();
}

}
