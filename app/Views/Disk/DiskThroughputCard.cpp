/*
 * Charts disk read and write speeds for a chosen time window and lets the pointer pick or pin one
 * frame. Each request carries a host key and a window, and its answer is kept in frames_ only
 * while both still match the card's own. User and store signals change frames_, scrub_, window_ or
 * hostKey_ first and then call refresh(), which rebuilds the texts, series, readout and snapshot
 * panel from them. While no frames are held, the store's live history feeds the chart instead.
 */
#include "app/Views/Disk/DiskThroughputCard.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveDualAreaChartView.hpp"
#include "app/Views/Disk/DiskPageModel.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace orvantis {

namespace {

constexpr double chartHeight = 225;

// Qt reads the milliseconds since the epoch as local time. The format follows the system locale,
// not the language chosen in the app.
QString timeOfDay(std::int64_t timestampMs)
{
    return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(timestampMs).time(), QLocale::ShortFormat);
}

}

DiskThroughputCard::DiskThroughputCard(TelemetryStore& store, QWidget* parent, FlightWindowQuery::Runner runner)
    : GlassSectionCard(QString(), QString(), QStringLiteral("internaldrive.fill"), Theme::diskRead(), parent)
    , store_(store)
    , hostKey_(store.activeHostStorageKey())
{
    setObjectName(QStringLiteral("diskThroughputCard"));
    // An empty runner, the default argument, falls back to one that reads the store's shared
    // recorder; a caller that passes its own decides where the frames come from.
    if (!runner)
        runner = FlightWindowQuery::recorderRunner(store.sharedFlightRecorder());
    query_ = new FlightWindowQuery(std::move(runner), [this](const FlightWindowQuery::Answer& answer) {
        applyAnswer(answer);
    }, this);

    auto* trailing = new QWidget(this);
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    readout_ = new CapsuleBadge(TextStyles::caption(QFont::DemiBold), 10, 4, CapsuleBadge::Surface::glass, trailing);
    readout_->setObjectName(QStringLiteral("diskReadout"));
    legend_ = new ChartLegend(Theme::diskRead(), Theme::diskWrite(), trailing);
    QStringList windows;
    for (const FlightTimeWindow window : allFlightTimeWindows)
        windows << DiskPageModel::windowLabel(window);
    windowPicker_ = new GlassSegmentedControl(windows, {}, Theme::diskRead(), trailing);
    windowPicker_->setObjectName(QStringLiteral("diskWindowPicker"));
    // Only a start value: refresh() moves the selection to the segment that belongs to window_.
    windowPicker_->setSelectedIndex(0);
    row->addWidget(readout_, 0, Qt::AlignVCenter);
    row->addWidget(legend_, 0, Qt::AlignVCenter);
    row->addWidget(windowPicker_, 0, Qt::AlignVCenter);
    setHeaderTrailing(trailing);
    // The segments were made from allFlightTimeWindows in order, so the index of a clicked segment
    // picks its window straight from that array.
    connect(windowPicker_, &GlassSegmentedControl::segmentClicked, this,
            [this](int index) { selectWindow(allFlightTimeWindows[static_cast<std::size_t>(index)]); });

    contentLayout()->setSpacing(10);
    // The label function asks the store for the language on each call, so it needs no replacement
    // when the language changes.
    chart_ = new LiveDualAreaChartView(Theme::diskRead(), Theme::diskWrite(), 10,
                                       [this](double value) { return DiskPageModel::yLabel(value, store_.lang()); },
                                       chartHeight, this);
    chart_->setObjectName(QStringLiteral("diskChart"));
    contentLayout()->addWidget(chart_);
    panel_ = new FlightSnapshotPanel(store_, this);
    panel_->setObjectName(QStringLiteral("diskSnapshotPanel"));
    contentLayout()->addWidget(panel_);

    connect(chart_, &LiveDualAreaChartView::hoveredIndexWritten, this, &DiskThroughputCard::chartHovered);
    // Without an answer there is no list to pick from and the click does nothing. Points of the
    // live history cannot be pinned here, as they are not frames.
    connect(chart_, &LiveDualAreaChartView::clicked, this, [this] {
        if (frames_) {
            scrub_.click(*frames_);
            refresh();
        }
    });
    connect(panel_, &FlightSnapshotPanel::unpinRequested, this, [this] {
        scrub_.unpin();
        refresh();
    });
    connect(panel_, &FlightSnapshotPanel::hoverChanged, this, [this](bool inside) {
        if (inside)
            scrub_.enterSnapshot();
        else
            scrub_.leaveSnapshot();
        refresh();
    });
    // A new recorder revision only asks again, and the frames on show stay until the answer comes.
    // The two host signals go through a key comparison, so one that leaves the storage key as it
    // was has no effect.
    connect(&store_, &TelemetryStore::flightRecorderRevisionChanged, this, &DiskThroughputCard::requestFrames);
    connect(&store_, &TelemetryStore::activeRemoteHostIDChanged, this, &DiskThroughputCard::hostMayHaveChanged);
    connect(&store_, &TelemetryStore::savedRemoteHostsChanged, this, &DiskThroughputCard::hostMayHaveChanged);
}

void DiskThroughputCard::selectWindow(FlightTimeWindow window)
{
    // Choosing the current window again must not drop the frames or a pinned one.
    if (window == window_)
        return;
    // Set before the two calls below: refresh() selects the segment from window_, and the request
    // is made for it.
    window_ = window;
    clearForNewList();
    requestFrames();
}

void DiskThroughputCard::showEvent(QShowEvent* event)
{
    GlassSectionCard::showEvent(event);
    if (event->spontaneous())
        return;
    // The host check comes first so that a changed key clears the old host's frames before new
    // ones are asked for. With an unchanged key it does nothing, and the request below fetches
    // whatever was skipped while the card was off screen.
    hostMayHaveChanged();
    requestFrames();
}

void DiskThroughputCard::hostMayHaveChanged()
{
    std::string key = store_.activeHostStorageKey();
    if (key == hostKey_)
        return;
    hostKey_ = std::move(key);
    clearForNewList();
    requestFrames();
}

// Hover and pin belong to the old list and would point at an unrelated frame in the next one, so
// they are dropped together with it. Until the next answer arrives, refresh() finds no frames and
// draws the live history.
void DiskThroughputCard::clearForNewList()
{
    scrub_.reset();
    chart_->setHoveredIndex(std::nullopt);
    frames_.reset();
    refresh();
}

void DiskThroughputCard::requestFrames()
{
    // Hidden or minimised: nothing is read; showing the card asks again.
    if (!isOnScreen(this))
        return;
    query_->request(hostKey_, window_);
}

void DiskThroughputCard::applyAnswer(const FlightWindowQuery::Answer& answer)
{
    // An answer can arrive after the choice has moved on. If one minute was asked for and another
    // window is picked before the answer comes, the answer still says oneMinute, no longer matches
    // window_ and is dropped.
    if (answer.hostKey != hostKey_ || answer.window != window_)
        return;
    frames_ = answer.frames;
    // Taken from the same answer as the frames, because resolve() is given both together.
    windowStartMs_ = answer.windowStartMs();
    refresh();
}

void DiskThroughputCard::chartHovered(std::optional<int> index)
{
    // A true result means a delayed release is due. The timer is bound to the card, so it does not
    // fire once the card is destroyed, and it needs its own refresh() because no pointer event
    // will follow to redraw.
    if (scrub_.hover(index)) {
        // Each hover end has its own timer, never cancelled.
        QTimer::singleShot(ChartScrubState::releaseDelayMs, this, [this] {
            scrub_.releaseTimerFired();
            refresh();
        });
    }
    refresh();
}

// isHidden() tells whether the badge itself was hidden by refresh(). isVisible() would also be
// false whenever the whole card is off screen. The test is needed because a hidden badge keeps its
// last text.
QString DiskThroughputCard::readout() const { return readout_->isHidden() ? QString() : readout_->text(); }

void DiskThroughputCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    // An answer with an empty list counts as no frames, so a window with nothing recorded also
    // shows the live history.
    const bool hasFrames = frames_ && !frames_->empty();
    setTitle(DiskPageModel::chartTitle(language));
    setSubtitle(DiskPageModel::chartSubtitle(hasFrames ? frames_->size() : 0, window_, language));
    legend_->setLabels(DiskPageModel::readLegend(language), DiskPageModel::writeLegend(language));
    windowPicker_->setAccessibleName(language == ResolvedLanguage::pl ? QStringLiteral("Okno czasu")
                                                                      : QStringLiteral("Time window"));
    // The segment is found by searching the array, so the enum's own values need not match the
    // segment positions.
    const int selected = static_cast<int>(std::ranges::find(allFlightTimeWindows, window_) - allFlightTimeWindows.begin());
    if (windowPicker_->selectedIndex() != selected)
        windowPicker_->setSelectedIndex(selected);
    // Reads back the title set above, so it has to stay after setTitle().
    chart_->setAccessibleName(title());

    std::vector<double> reads;
    std::vector<double> writes;
    FlightSnapshotPanel::Content content;
    content.metric = FlightMetricKind::disk;
    content.accent = Theme::diskRead();
    std::optional<QString> readoutText;
    if (hasFrames) {
        reads.reserve(frames_->size());
        writes.reserve(frames_->size());
        for (const FlightFrame& frame : *frames_) {
            reads.push_back(frame.diskReadMBps);
            writes.push_back(frame.diskWriteMBps);
        }
        const ChartScrubState::Resolution resolution = scrub_.resolve(*frames_, windowStartMs_);
        content.frame = resolution.shownFrame;
        content.isPinned = resolution.isPinned;
        content.isLiveDefault = resolution.isLiveDefault;
        // The panel gets the shown frame in either case, but the readout also needs an active one;
        // otherwise the legend stays.
        if (resolution.hasActiveFrame && resolution.shownFrame)
            readoutText = DiskPageModel::frameReadout(*resolution.shownFrame, timeOfDay(resolution.shownFrame->timestampMs),
                                                      language);
    } else {
        const std::vector<TelemetryHistoryPoint>& history = store_.history();
        reads.reserve(history.size());
        writes.reserve(history.size());
        for (const TelemetryHistoryPoint& point : history) {
            reads.push_back(point.diskReadMBps);
            writes.push_back(point.diskWriteMBps);
        }
        const std::optional<int> hovered = scrub_.hoveredIndex();
        // The hovered index may be older than the history it is used on, so it is checked against
        // the present size. Index 59 with 40 points gives no readout, and the legend shows.
        if (hovered && *hovered >= 0 && static_cast<std::size_t>(*hovered) < history.size())
            readoutText = DiskPageModel::liveReadout(history[static_cast<std::size_t>(*hovered)], language);
        // content.frame stays at its default here, since a history point is not a frame.
        content.isPinned = scrub_.isPinned();
    }
    chart_->setValues(std::move(reads), std::move(writes));
    chart_->setHoveredIndex(scrub_.hoveredIndex());
    if (readoutText)
        readout_->setContent(*readoutText, QColor(), QColor(), 0);
    // Readout and legend take turns in the header: exactly one of them is set visible.
    readout_->setVisible(readoutText.has_value());
    legend_->setVisible(!readoutText.has_value());
    panel_->setContent(std::move(content));
}

}
