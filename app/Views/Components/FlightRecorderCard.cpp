/*
 * Builds a card with two pickers, a chart or its placeholder, and a snapshot panel, and keeps them
 * all in step through redraw(). Clicks, feed changes, language changes and process updates each
 * alter one piece of state and then have redraw() rebuild the view from the feed, the chosen
 * metric and the store. The window, frames and scrub state live in the feed; the card itself holds
 * just the metric.
 */
#include "app/Views/Components/FlightRecorderCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightChartSeries.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>

namespace orvantis {

namespace {

// Shared by the placeholder and the chart, so the card keeps its height when one replaces the
// other.
constexpr double chartHeight = 175;

// A string_view need not end in a null character, so its length is passed along.
QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor accentOf(FlightMetricKind metric)
{
    switch (metric) {
    case FlightMetricKind::cpu:
        return Theme::cpuUser();
    case FlightMetricKind::memory:
        return Theme::ramApp();
    case FlightMetricKind::disk:
        break;
    }
    return Theme::diskRead();
}

// Gives the value's position, which doubles as the picker's segment index. A value not in the
// array would give N, one past the last segment.
template <typename Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& cases, Enum value)
{
    return static_cast<int>(std::ranges::find(cases, value) - cases.begin());
}

}

// The chart area before any frame: a faint rounded plate with the recording text.
class FlightChartPlaceholder : public QWidget {
public:
    explicit FlightChartPlaceholder(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(static_cast<int>(chartHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The text is painted by hand, so it is also set as the accessible name for screen readers to
    // find.
    void setText(const QString& text)
    {
        text_ = text;
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Glass::roundedRect(QRectF(rect()), 12), Theme::withOpacity(Theme::primaryLabel(), 0.03));
        painter.setFont(TextStyles::caption());
        painter.setPen(Theme::secondaryLabel());
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// The base class is built before metric_ exists, so the CPU accent is named outright here instead
// of calling accent(). The body creates all child widgets first and calls refreshTexts() last,
// since that call and the redraw() inside it touch each of them.
FlightRecorderCard::FlightRecorderCard(TelemetryStore& store, QWidget* parent, FlightWindowQuery::Runner runner)
    : GlassSectionCard(QString(), QString(), QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"),
                       accentOf(FlightMetricKind::cpu), parent)
    , store_(store)
    , feed_(new FlightFrameFeed(store, this, std::move(runner)))
{
    setObjectName(QStringLiteral("flightRecorderCard"));
    // Two pickers share the header: a long title wraps rather than widen the page past a narrow window.
    setTitleWraps(true);

    auto* pickers = new QWidget(this);
    auto* row = new QHBoxLayout(pickers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // These labels stand only until refreshTexts() puts in the localized ones.
    metricPicker_ = new GlassSegmentedControl({QStringLiteral("CPU"), QStringLiteral("Memory"), QStringLiteral("Disk")},
                                              {}, accent(), pickers);
    metricPicker_->setObjectName(QStringLiteral("flightMetricPicker"));
    QStringList windows;
    for (const FlightTimeWindow window : allFlightTimeWindows)
        windows << qText(localizedTitle(window, ResolvedLanguage::en));
    windowPicker_ = new GlassSegmentedControl(windows, {}, accent(), pickers);
    windowPicker_->setObjectName(QStringLiteral("flightWindowPicker"));
    row->addWidget(metricPicker_, 0, Qt::AlignVCenter);
    row->addWidget(windowPicker_, 0, Qt::AlignVCenter);
    setHeaderTrailing(pickers);
    // The clicked index is used directly in the array, so segments must keep the order of
    // allFlightMetricKinds. The window picker depends on allFlightTimeWindows in the same way.
    connect(metricPicker_, &GlassSegmentedControl::segmentClicked, this,
            [this](int index) { selectMetric(allFlightMetricKinds[static_cast<std::size_t>(index)]); });
    connect(windowPicker_, &GlassSegmentedControl::segmentClicked, this,
            [this](int index) { selectWindow(allFlightTimeWindows[static_cast<std::size_t>(index)]); });

    contentLayout()->setSpacing(12);
    placeholder_ = new FlightChartPlaceholder(this);
    contentLayout()->addWidget(placeholder_);
    // Matches the starting metric, CPU. The first redraw() with frames replaces these ticks and
    // labels.
    const ChartSeries axis = ChartAxes::percentAxis();
    chart_ = new LiveAreaChartView(accent(), axis.ticks, axis.label, chartHeight, this);
    chart_->setObjectName(QStringLiteral("flightChart"));
    chart_->hide();
    contentLayout()->addWidget(chart_);
    panel_ = new FlightSnapshotPanel(store_, this);
    panel_->setObjectName(QStringLiteral("flightSnapshotPanel"));
    contentLayout()->addWidget(panel_);

    // Has to follow the creation of both the chart and the panel, because attach() connects to
    // their signals.
    feed_->attach(chart_, panel_);
    connect(feed_, &FlightFrameFeed::changed, this, &FlightRecorderCard::redraw);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, &FlightRecorderCard::refreshTexts);
    // A chip's alive state follows the process list.
    connect(&store_, &TelemetryStore::processesChanged, this, [this] {
        if (isVisible())
            redraw();
    });
    refreshTexts();
}

QColor FlightRecorderCard::accent() const { return accentOf(metric_); }

// Also runs on each language change. The title is set first because the chart's accessible name is
// read back from it, and the closing redraw() renews the axis labels, which depend on the language
// too.
void FlightRecorderCard::refreshTexts()
{
    const ResolvedLanguage language = store_.lang();
    setTitle(qText(store_.text("Flight Recorder · Czarna Skrzynka", "Flight Recorder · Time Travel")));
    setSubtitle(qText(store_.text("Cofnij czas i sprawdź Top 5 procesów odpowiedzialnych za dowolny skok obciążenia",
                                  "Scrub back in time to inspect the Top 5 processes behind any resource spike")));
    QStringList metrics;
    for (const FlightMetricKind metric : allFlightMetricKinds)
        metrics << qText(localizedTitle(metric, language));
    metricPicker_->setLabels(metrics);
    metricPicker_->setAccessibleName(qText(store_.text("Metryka", "Metric")));
    windowPicker_->setAccessibleName(qText(store_.text("Okno czasu", "Time window")));
    placeholder_->setText(FlightSnapshotText::recording(language));
    chart_->setAccessibleName(title());
    redraw();
}

// Choosing the window already shown reads nothing and keeps the pin.
void FlightRecorderCard::selectWindow(FlightTimeWindow window)
{
    if (feed_->selectWindow(window))
        feed_->request();
}

// No new read is needed: each frame carries the CPU, memory and disk values, so the loaded list is
// charted again.
void FlightRecorderCard::selectMetric(FlightMetricKind metric)
{
    metric_ = metric;
    redraw();
}

void FlightRecorderCard::showEvent(QShowEvent* event)
{
    GlassSectionCard::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window, and
    // leave the chosen window as it is.
    if (event->spontaneous())
        return;
    // The overview opens on the last quarter hour.
    if (feed_->window() == FlightTimeWindow::oneMinute)
        feed_->selectWindow(FlightTimeWindow::fifteenMinutes);
    feed_->hostMayHaveChanged();
    // Requests made while the card was hidden were dropped, so the list is asked for afresh even
    // when neither host nor window changed.
    feed_->request();
}

// Safe to repeat in any state: it reads the current state anew and keeps nothing between calls.
void FlightRecorderCard::redraw()
{
    const QColor color = accent();
    setAccent(color);
    metricPicker_->setAccent(color);
    windowPicker_->setAccent(color);
    // Only on a change, so a picker's own click animation is not cut short.
    const auto select = [](GlassSegmentedControl* picker, int index) {
        if (picker->selectedIndex() != index)
            picker->setSelectedIndex(index);
    };
    select(metricPicker_, indexOf(allFlightMetricKinds, metric_));
    select(windowPicker_, indexOf(allFlightTimeWindows, feed_->window()));
    // True both while an answer is awaited and when the answer held no frames.
    const bool empty = !feed_->hasFrames();
    placeholder_->setVisible(empty);
    chart_->setVisible(!empty);
    FlightSnapshotPanel::Content content;
    content.metric = metric_;
    content.accent = color;
    if (!empty) {
        // Built anew on each redraw, so its parts can be moved into the chart. Ticks and label go
        // first and the values after; they are separate members, so the earlier moves leave the
        // values intact.
        ChartSeries series =
            flightChartSeries(*feed_->frames(), metric_, store_.hardware().totalMemoryBytes, store_.lang());
        chart_->setStyle(color, std::move(series.ticks), std::move(series.label));
        chart_->setValues(std::move(series.values), series.maxValue);
        // The scrub state picks the frame from the same list the chart was just given, so the
        // panel and the chart describe the same data.
        const ChartScrubState::Resolution resolution = feed_->scrub().resolve(*feed_->frames(), feed_->windowStartMs());
        chart_->setHoveredIndex(feed_->scrub().hoveredIndex());
        content.frame = resolution.shownFrame;
        content.isPinned = resolution.isPinned;
        content.isLiveDefault = resolution.isLiveDefault;
    }
    // Also runs without frames: the content then carries just the metric and accent, which clears
    // the frame shown before.
    panel_->setContent(std::move(content));
}

}
