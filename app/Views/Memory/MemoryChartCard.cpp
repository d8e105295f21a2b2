/*
 * Draws memory use from two sources: recorded frames fetched through query_, and the store's live
 * history when there are none or the breakdown is on. User input changes state_, and refresh()
 * then redraws the whole card from state_, frames_ and the store. frames_ belongs to the current
 * host and window: it is reset when either changes and filled by applyAnswer(), which drops
 * answers to older questions. Requests are made only while the card is visible, and showing it
 * asks again.
 */
#include "app/Views/Memory/MemoryChartCard.hpp"

#include "app/Design/QtText.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/ChartReadout.hpp"
#include "app/Views/Components/FlightChartSeries.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Components/LiveStackedAreaChartView.hpp"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace orvantis {

namespace {

constexpr double chartHeight = 240;

// Gives the position of a value in its list of cases, which is also its segment in the picker: the
// third case gives 2. A value not in the list gives N, one past the last segment.
template <typename Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& cases, Enum value)
{
    return static_cast<int>(std::ranges::find(cases, value) - cases.begin());
}

QString pick(ResolvedLanguage language, const char* polish, const char* english)
{
    return QString::fromUtf8(language == ResolvedLanguage::pl ? polish : english);
}

}

// The title is left empty here because refresh() sets it in the store's language. The card makes
// no request while being built; the first one comes when it is shown.
MemoryChartCard::MemoryChartCard(TelemetryStore& store, QWidget* parent, FlightWindowQuery::Runner runner)
    : GlassSectionCard(QString(), QString(), QStringLiteral("chart.xyaxis.line"), Theme::ramApp(), parent)
    , store_(store)
    , hostKey_(store.activeHostStorageKey())
{
    setObjectName(QStringLiteral("memoryChartCard"));
    setTitleWraps(true);
    if (!runner)
        runner = FlightWindowQuery::recorderRunner(store.sharedFlightRecorder());
    // The callback uses the card directly, and the query is the card's child, so the card owns it.
    query_ = new FlightWindowQuery(std::move(runner), [this](const FlightWindowQuery::Answer& answer) {
        applyAnswer(answer);
    }, this);

    auto* trailing = new QWidget(this);
    auto* rows = new QVBoxLayout(trailing);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    pickerRow_ = new QHBoxLayout;
    pickerRow_->setSpacing(10);
    readoutRow_ = new QHBoxLayout;
    // The stretch pushes the readout to the trailing end when placeReadout() moves it to this row.
    readoutRow_->addStretch(1);
    rows->addLayout(pickerRow_);
    rows->addLayout(readoutRow_);
    readout_ = new ChartReadout(trailing);
    readout_->setObjectName(QStringLiteral("memoryReadout"));
    QStringList windows;
    // Segments follow the order of allFlightTimeWindows, so the click handler can turn an index
    // straight back into a window. The mode picker relies on allMemoryChartModes in the same way.
    for (const FlightTimeWindow window : allFlightTimeWindows)
        windows << qText(localizedTitle(window, ResolvedLanguage::en));
    windowPicker_ = new GlassSegmentedControl(windows, {}, Theme::ramApp(), trailing);
    windowPicker_->setObjectName(QStringLiteral("memoryWindowPicker"));
    // Only starting labels: refresh() replaces them with the ones in the store's language.
    modePicker_ = new GlassSegmentedControl({qText(localizedTitle(MemoryChartMode::total, ResolvedLanguage::en)),
                                             qText(localizedTitle(MemoryChartMode::breakdown, ResolvedLanguage::en))},
                                            {}, Theme::ramApp(), trailing);
    modePicker_->setObjectName(QStringLiteral("memoryModePicker"));
    pickerRow_->addWidget(readout_, 0, Qt::AlignVCenter);
    pickerRow_->addWidget(windowPicker_, 0, Qt::AlignVCenter);
    pickerRow_->addWidget(modePicker_, 0, Qt::AlignVCenter);
    setHeaderTrailing(trailing);
    connect(windowPicker_, &GlassSegmentedControl::segmentClicked, this,
            [this](int index) { selectWindow(allFlightTimeWindows[static_cast<std::size_t>(index)]); });
    connect(modePicker_, &GlassSegmentedControl::segmentClicked, this,
            [this](int index) { selectMode(allMemoryChartModes[static_cast<std::size_t>(index)]); });

    contentLayout()->setSpacing(10);
    const ChartSeries axis = ChartAxes::memoryAxis(store_.hardware().totalMemoryBytes);
    chart_ = new LiveAreaChartView(Theme::ramApp(), axis.ticks, axis.label, chartHeight, this);
    chart_->setObjectName(QStringLiteral("memoryChart"));
    contentLayout()->addWidget(chart_);
    stacked_ = new LiveStackedAreaChartView(axis.ticks, axis.label, chartHeight, this);
    stacked_->setObjectName(QStringLiteral("memoryBreakdownChart"));
    stacked_->hide();
    contentLayout()->addWidget(stacked_);
    panel_ = new FlightSnapshotPanel(store_, this);
    panel_->setObjectName(QStringLiteral("memorySnapshotPanel"));
    contentLayout()->addWidget(panel_);

    connect(chart_, &LiveAreaChartView::hoveredIndexWritten, this, &MemoryChartCard::chartHovered);
    connect(stacked_, &LiveStackedAreaChartView::hoveredIndexWritten, this, &MemoryChartCard::chartHovered);
    connect(chart_, &LiveAreaChartView::clicked, this, [this] {
        // Only recorded frames can be pinned: the live fallback has none.
        if (frames_ && !state_.isBreakdownActive()) {
            state_.scrub.click(*frames_);
            refresh();
        }
    });
    // The breakdown shows the newest frame in the panel without a pin, so there is nothing to
    // release in that mode.
    connect(panel_, &FlightSnapshotPanel::unpinRequested, this, [this] {
        if (state_.isBreakdownActive())
            return;
        state_.scrub.unpin();
        refresh();
    });
    connect(panel_, &FlightSnapshotPanel::hoverChanged, this, [this](bool inside) {
        if (inside)
            state_.scrub.enterSnapshot();
        else
            state_.scrub.leaveSnapshot();
        refresh();
    });
    // A new recorder revision only asks for frames; the redraw follows when the answer arrives.
    connect(&store_, &TelemetryStore::flightRecorderRevisionChanged, this, &MemoryChartCard::requestFrames);
    // Either signal can alter the storage key, so both lead to the same check, which does nothing
    // if the key is the same.
    connect(&store_, &TelemetryStore::activeRemoteHostIDChanged, this, &MemoryChartCard::hostMayHaveChanged);
    connect(&store_, &TelemetryStore::savedRemoteHostsChanged, this, &MemoryChartCard::hostMayHaveChanged);
    refresh();
}

bool MemoryChartCard::isRecordedMode() const
{
    // True only if there is at least one frame, so callers may dereference frames_ after it. An
    // unset frames_ and an empty one both mean the live history is drawn.
    return !state_.isBreakdownActive() && frames_ && !frames_->empty();
}

void MemoryChartCard::selectWindow(FlightTimeWindow window)
{
    if (!state_.selectWindow(window))
        return;
    // Dropped before the redraw, or the old window's frames would appear under the new window's
    // name. Until the answer comes, the chart shows the live history.
    frames_.reset();
    refresh();
    requestFrames();
}

void MemoryChartCard::selectMode(MemoryChartMode mode)
{
    // Choosing the breakdown can also move the window to one minute, so the window is compared
    // before and after. Frames are dropped and asked for again only if it moved; going back to the
    // total keeps the window and its frames.
    const FlightTimeWindow before = state_.window();
    if (!state_.selectMode(mode))
        return;
    if (state_.window() != before)
        frames_.reset();
    refresh();
    if (state_.window() != before)
        requestFrames();
}

void MemoryChartCard::resizeEvent(QResizeEvent* event)
{
    GlassSectionCard::resizeEvent(event);
    placeReadout();
}

void MemoryChartCard::placeReadout()
{
    // The readout sits before the pickers; in a narrow window it moves under them rather than push
    // the page wider than the window.
    const int pickers = windowPicker_->sizeHint().width() + modePicker_->sizeHint().width() + 10;
    // With 900 points of width the room is 900 - 288 = 612. Pickers of 200 and 150 take 360 with
    // their gap, so a readout of 240 needs 610 and stays inline; at a width of 897 the room is 609
    // and it moves below.
    const int room = width() - 32 - 36 - 220;
    const bool inline_ = readout_->sizeHint().width() + 10 + pickers <= room;
    QBoxLayout* target = inline_ ? pickerRow_ : readoutRow_;
    // This runs on each resize and refresh; a readout already in the right row is left alone so
    // the layouts are not disturbed.
    if (target->indexOf(readout_) >= 0)
        return;
    (inline_ ? readoutRow_ : pickerRow_)->removeWidget(readout_);
    if (inline_)
        pickerRow_->insertWidget(0, readout_, 0, Qt::AlignVCenter);
    else
        readoutRow_->addWidget(readout_, 0, Qt::AlignVCenter);
}

void MemoryChartCard::showEvent(QShowEvent* event)
{
    GlassSectionCard::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window, and not from the
    // card being shown by the program.
    if (event->spontaneous())
        return;
    hostMayHaveChanged();
    // Recorder revisions that passed while the card was hidden were not read, so the frames may be
    // old.
    requestFrames();
}

// Compares storage keys rather than trusting the signal. On a real change, the hover and window
// state and the frames of the former host are given up before anything is redrawn.
void MemoryChartCard::hostMayHaveChanged()
{
    std::string key = store_.activeHostStorageKey();
    if (key == hostKey_)
        return;
    hostKey_ = std::move(key);
    state_.hostChanged();
    frames_.reset();
    refresh();
    requestFrames();
}

void MemoryChartCard::requestFrames()
{
    // Hidden: nothing is read; showing the card asks again.
    if (!isVisible())
        return;
    // Counted after the visibility test, so skipped requests do not show in requestCount().
    ++requests_;
    query_->request(hostKey_, state_.window());
}

void MemoryChartCard::applyAnswer(const FlightWindowQuery::Answer& answer)
{
    // Answers arrive later, when the user may have moved on: one for the previous window or host
    // no longer matches and is dropped, leaving the current frames untouched.
    if (answer.hostKey != hostKey_ || answer.window != state_.window())
        return;
    frames_ = answer.frames;
    // Kept together with the frames, since resolving a hover or pin in refresh() needs both.
    windowStartMs_ = answer.windowStartMs();
    refresh();
}

void MemoryChartCard::chartHovered(std::optional<int> index)
{
    // An unchanged index ends here, before it can start another release timer or redraw.
    if (index == state_.scrub.hoveredIndex())
        return;
    // A true result asks for a delayed release. The timer has the card as its context, so it does
    // not fire into a destroyed card.
    if (state_.scrub.hover(index)) {
        // Each hover end has its own timer, never cancelled.
        QTimer::singleShot(ChartScrubState::releaseDelayMs, this, [this] {
            state_.scrub.releaseTimerFired();
            refresh();
        });
    }
    refresh();
}

// Redraws everything from current state and can be called at any time. It picks one of three
// views: stacked live layers, the total from recorded frames, or the total from live history. The
// title, readout and panel content follow from that choice.
void MemoryChartCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const std::uint64_t totalBytes = store_.hardware().totalMemoryBytes;
    const double scale = MemoryPageModel::scale(totalBytes);
    const std::vector<TelemetryHistoryPoint>& history = store_.history();
    setTitle(MemoryPageModel::chartTitle(language));
    windowPicker_->setAccessibleName(pick(language, "Okno czasu", "Time window"));
    modePicker_->setAccessibleName(pick(language, "Tryb wykresu", "Chart mode"));
    modePicker_->setLabels({qText(localizedTitle(MemoryChartMode::total, language)),
                            qText(localizedTitle(MemoryChartMode::breakdown, language))});
    // Only on a change, so a picker's own click animation is not cut short.
    const auto select = [](GlassSegmentedControl* picker, int index) {
        if (picker->selectedIndex() != index)
            picker->setSelectedIndex(index);
    };
    select(windowPicker_, indexOf(allFlightTimeWindows, state_.window()));
    select(modePicker_, indexOf(allMemoryChartModes, state_.mode()));

    // Worked out anew each time because the total memory is read from the store and may differ
    // from the last call.
    const ChartSeries axis = ChartAxes::memoryAxis(totalBytes);
    const bool breakdown = state_.isBreakdownActive();
    const bool recorded = isRecordedMode();
    chart_->setVisible(!breakdown);
    stacked_->setVisible(breakdown);
    const std::optional<int> hovered = state_.scrub.hoveredIndex();
    const auto hoveredPoint = [&]() -> const TelemetryHistoryPoint* {
        // The index may outlive the data it was made for: index 59 with only 40 points left gives
        // no point, and so no readout.
        if (hovered && *hovered >= 0 && static_cast<std::size_t>(*hovered) < history.size())
            return &history[static_cast<std::size_t>(*hovered)];
        return nullptr;
    };

    FlightSnapshotPanel::Content content;
    content.metric = FlightMetricKind::memory;
    content.accent = Theme::ramApp();
    QString pill;
    if (breakdown) {
        // The order of the layers, app, wired, compressed, has to match the names and colours
        // passed to setLayers() below.
        std::array<std::vector<double>, 3> layers;
        for (auto& layer : layers)
            layer.reserve(history.size());
        for (const TelemetryHistoryPoint& point : history) {
            layers[0].push_back(point.memoryAppGB);
            layers[1].push_back(point.memoryWiredGB);
            layers[2].push_back(point.memoryCompressedGB);
        }
        stacked_->setLayers({{pick(language, "Aplikacje", "App Memory"), std::move(layers[0]), Theme::ramApp()},
                             {pick(language, "Zablokowana", "Wired"), std::move(layers[1]), Theme::ramWired()},
                             {pick(language, "Skompresowana", "Compressed"), std::move(layers[2]), Theme::ramCompressed()}},
                            axis.maxValue);
        stacked_->setHoveredIndex(hovered);
        stacked_->setAccessibleName(title());
        if (const TelemetryHistoryPoint* point = hoveredPoint())
            pill = MemoryPageModel::historyReadout(*point, language);
        // The panel shows the newest recorded frame here, whatever the hover, because the hovered
        // index refers to the live history in this mode.
        if (frames_ && !frames_->empty())
            content.frame = frames_->back();
    } else {
        std::vector<double> values;
        if (recorded) {
            values.reserve(frames_->size());
            // Frames hold megabytes while the axis and the live history use gigabytes: 8192
            // becomes 8.0.
            for (const FlightFrame& frame : *frames_)
                values.push_back(frame.memUsedMB / 1024.0);
        } else {
            values.reserve(history.size());
            for (const TelemetryHistoryPoint& point : history)
                values.push_back(point.memoryUsedGB);
        }
        // Restyled only when it changes: each restyle places the hover layer and repaints the chart.
        const std::pair<std::uint64_t, QRgb> style{totalBytes, Theme::ramApp().rgba()};
        if (style != chartStyle_) {
            chartStyle_ = style;
            chart_->setStyle(Theme::ramApp(), axis.ticks, axis.label);
        }
        chart_->setValues(std::move(values), axis.maxValue);
        chart_->setHoveredIndex(hovered);
        chart_->setAccessibleName(title());
        if (frames_ && !frames_->empty()) {
            const ChartScrubState::Resolution resolution = state_.scrub.resolve(*frames_, windowStartMs_);
            content.frame = resolution.shownFrame;
            content.isPinned = resolution.isPinned;
            content.isLiveDefault = resolution.isLiveDefault;
            // The readout appears only for an active frame; the panel may still show a frame
            // without one.
            if (resolution.hasActiveFrame && resolution.shownFrame)
                pill = MemoryPageModel::frameReadout(*resolution.shownFrame, scale, language);
        } else if (const TelemetryHistoryPoint* point = hoveredPoint()) {
            pill = MemoryPageModel::historyReadout(*point, language);
        }
    }
    // frames_ is dereferenced only on the recorded side, where isRecordedMode() has proved it is
    // set.
    setSubtitle(recorded ? MemoryPageModel::recordedSubtitle(state_.window(), frames_->size(), scale, language)
                         : MemoryPageModel::liveSubtitle(history.size(), scale, language));
    readout_->setPill(pill, Theme::primaryLabel());
    // Comes after setPill() so the width test uses the size hint of the new readout.
    placeReadout();
    panel_->setContent(std::move(content));
}

}
