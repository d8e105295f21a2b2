/*
 * Charts total CPU load and keeps the window picker, load readout and snapshot panel in step with
 * it. The window, frames and scrub state live in feed_, and redraw() is the one place that copies
 * them into the widgets. refresh() reaches it after updating the texts, and the feed's changed
 * signal reaches it directly. redraw() uses every child widget, so the constructor calls refresh()
 * only once all of them exist.
 */
#include "app/Views/CPU/CPUOverallChartCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/CPU/CPUPageModel.hpp"
#include "app/Views/Components/FlightChartSeries.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace orvantis {

// The load read out of the chart: a capsule on plain glass.
class CPUReadoutPill : public QWidget {
public:
    explicit CPUReadoutPill(QWidget* parent)
        : QWidget(parent)
    {
        // The layout gives the pill exactly its sizeHint(), so its width follows the text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        // The text starts empty, so a first empty text returns here without touching visibility.
        // That is why the card hides the new pill itself.
        if (text == text_)
            return;
        text_ = text;
        setAccessibleName(text);
        setVisible(!text.isEmpty());
        // A new text means a new width, and the layout asks for the size hint again only when told
        // to.
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override
    {
        // Measured with the widget's own font, which paintEvent() also uses. A text 80 wide and 15
        // high gives a pill of 101 by 23.
        const QFontMetricsF metrics(font());
        return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 21)),
                static_cast<int>(std::ceil(metrics.height() + 8))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds(rect());
        // Half the shorter side as radius makes the ends full half circles: 11.5 for a pill of 101
        // by 23.
        Glass::paintCachedGlass(painter, bounds, std::min(bounds.width(), bounds.height()) / 2, Theme::cpuUser(), 0.0);
        painter.setFont(font());
        painter.setPen(Theme::cpuUser());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

CPUOverallChartCard::CPUOverallChartCard(TelemetryStore& store, QWidget* parent, FlightWindowQuery::Runner runner)
    : GlassSectionCard(QString(), QString(), QStringLiteral("waveform.path.ecg"), Theme::cpuUser(), parent)
    , store_(store)
    , feed_(new FlightFrameFeed(store, this, std::move(runner)))
{
    setObjectName(QStringLiteral("cpuOverallChartCard"));

    auto* trailing = new QWidget(this);
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    readout_ = new CPUReadoutPill(trailing);
    readout_->setObjectName(QStringLiteral("cpuChartReadout"));
    readout_->setFont(TextStyles::caption(QFont::DemiBold));
    readout_->hide();
    QStringList windows;
    // Segments follow the order of allFlightTimeWindows. The click handler and redraw() both use a
    // segment's index as an index into that array, so the order must not differ.
    for (const FlightTimeWindow window : allFlightTimeWindows)
        windows << qText(localizedTitle(window, ResolvedLanguage::en));
    windowPicker_ = new GlassSegmentedControl(windows, {}, Theme::cpuUser(), trailing);
    windowPicker_->setObjectName(QStringLiteral("cpuWindowPicker"));
    row->addWidget(readout_, 0, Qt::AlignVCenter);
    row->addWidget(windowPicker_, 0, Qt::AlignVCenter);
    setHeaderTrailing(trailing);
    connect(windowPicker_, &GlassSegmentedControl::segmentClicked, this,
            [this](int index) { selectWindow(allFlightTimeWindows[static_cast<std::size_t>(index)]); });

    contentLayout()->setSpacing(10);
    const ChartSeries axis = ChartAxes::percentAxis();
    chart_ = new LiveAreaChartView(Theme::cpuUser(), axis.ticks, axis.label, 210, this);
    chart_->setObjectName(QStringLiteral("cpuOverallChart"));
    contentLayout()->addWidget(chart_);
    panel_ = new FlightSnapshotPanel(store_, this);
    panel_->setObjectName(QStringLiteral("cpuSnapshotPanel"));
    contentLayout()->addWidget(panel_);

    // Clicks on the live history find no frame and pin nothing.
    feed_->attach(chart_, panel_);
    connect(feed_, &FlightFrameFeed::changed, this, &CPUOverallChartCard::redraw);
    // A chip's alive state follows the process list.
    connect(&store_, &TelemetryStore::processesChanged, this, [this] {
        // Only a mark is set here; the panel is laid out again at the next redraw(). Without a
        // shown frame there is nothing to mark.
        if (panel_->content().frame)
            panelStale_ = true;
    });
    refresh();
}

void CPUOverallChartCard::setChartHeight(int height) { chart_->setFixedHeight(height); }

void CPUOverallChartCard::selectWindow(FlightTimeWindow window)
{
    // Frames are requested only when the feed answers true. The picker is not set here; redraw()
    // moves it to the feed's window.
    if (feed_->selectWindow(window))
        feed_->request();
}

void CPUOverallChartCard::showEvent(QShowEvent* event)
{
    GlassSectionCard::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Only shows made by the application itself go on to request frames.
    if (event->spontaneous())
        return;
    // The feed is told of a possible host change before it is asked for frames, so keep this
    // order.
    feed_->hostMayHaveChanged();
    feed_->request();
}

void CPUOverallChartCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    setTitle(CPUPageModel::chartTitle(language));
    windowPicker_->setAccessibleName(qText(store_.text("Okno czasu", "Time window")));
    chart_->setAccessibleName(title());
    redraw();
}

// A hidden pill reports no text, judged by its own hide state and not by whether the card is on
// screen.
QString CPUOverallChartCard::readoutText() const { return readout_->isHidden() ? QString() : readout_->text(); }

void CPUOverallChartCard::redraw()
{
    const ResolvedLanguage language = store_.lang();
    const FlightTimeWindow window = feed_->window();
    const ChartScrubState& scrub = feed_->scrub();
    const int windowIndex =
        static_cast<int>(std::ranges::find(allFlightTimeWindows, window) - allFlightTimeWindows.begin());
    // Picks up window changes made through selectWindow() from code as well as from clicks, and
    // leaves a picker that already agrees alone.
    if (windowPicker_->selectedIndex() != windowIndex)
        windowPicker_->setSelectedIndex(windowIndex);

    const std::vector<TelemetryHistoryPoint>& history = store_.history();
    FlightSnapshotPanel::Content content;
    content.metric = FlightMetricKind::cpu;
    content.accent = Theme::cpuUser();
    QString readout;
    // hasFrames() guards the dereference of the optional just below.
    if (feed_->hasFrames()) {
        const std::vector<FlightFrame>& frames = *feed_->frames();
        setSubtitle(CPUPageModel::chartSubtitle(frames.size(), window, history.size(), language));
        std::vector<double> values;
        values.reserve(frames.size());
        for (const FlightFrame& frame : frames)
            values.push_back(frame.cpuTotal);
        chart_->setValues(std::move(values), 100);
        const ChartScrubState::Resolution resolution = scrub.resolve(frames, feed_->windowStartMs());
        content.frame = resolution.shownFrame;
        content.isPinned = resolution.isPinned;
        content.isLiveDefault = resolution.isLiveDefault;
        // A frame can be shown in the panel without being active. The readout then stays empty, as
        // it needs both an active frame and a shown one.
        if (resolution.hasActiveFrame && resolution.shownFrame)
            readout = CPUPageModel::readout(resolution.shownFrame->cpuTotal, resolution.shownFrame->timestampMs,
                                            language);
    } else {
        setSubtitle(CPUPageModel::chartSubtitle(std::nullopt, window, history.size(), language));
        std::vector<double> values;
        values.reserve(history.size());
        for (const TelemetryHistoryPoint& point : history)
            values.push_back(point.cpuTotal);
        chart_->setValues(std::move(values), 100);
        // The index comes from the scrub state, not from this series, so it is checked before use:
        // index 60 in a history of 60 points gives no readout.
        const std::optional<int> hovered = scrub.hoveredIndex();
        if (hovered && *hovered >= 0 && static_cast<std::size_t>(*hovered) < history.size())
            readout = CPUPageModel::readout(history[static_cast<std::size_t>(*hovered)].cpuTotal, std::nullopt,
                                            language);
        content.isPinned = scrub.isPinned();
    }
    // Set after the new values, so that the index applies to the series now in the chart.
    chart_->setHoveredIndex(scrub.hoveredIndex());
    readout_->setText(readout);
    // The panel's texts and chips are costly to lay out: only a new frame, state or language redoes them.
    const FlightSnapshotPanel::Content& shown = panel_->content();
    // Metric and accent are not compared because they are the same on every pass. panelStale_
    // starts as true, so the first redraw() always fills the panel.
    if (panelStale_ || language != panelLanguage_ || shown.frame != content.frame ||
        shown.isPinned != content.isPinned || shown.isLiveDefault != content.isLiveDefault) {
        panelStale_ = false;
        panelLanguage_ = language;
        panel_->setContent(std::move(content));
    }
}

}
