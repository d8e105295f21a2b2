/*
 * Builds the inspector's whole widget tree once and then refills it from each entry it is given,
 * so scroll position and child widgets outlive the samples. An entry passes through setEntry to
 * the header and the three metric cards, and then on to the details and actions children. The
 * curves don't come from the entry: they are read from the store's history under the same pid. A
 * change of pid is the one event that also resets the developer context and asks the store to load
 * it again.
 */
#include "app/Views/Processes/ProcessInspectorView.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"
#include "app/Views/Processes/DeveloperContextSection.hpp"
#include "app/Views/Processes/InspectorActions.hpp"
#include "app/Views/Processes/InspectorDetails.hpp"
#include "app/Views/Processes/InspectorParts.hpp"
#include "app/Views/Processes/ProcessPageButton.hpp"
#include "app/Views/Processes/ProcessPageModel.hpp"
#include "core/Formatting/Formatters.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvantis {

using InspectorParts::label;

namespace {

// Draws the line as a filled background instead of a frame shape, which is why auto-fill must be
// on. The opacity works out to 0.3 * 0.25 = 0.075 of the label colour.
QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::withOpacity(Theme::primaryLabel(), 0.3 * 0.25));
    line->setPalette(palette);
    return line;
}

}

// Builds a fixed header above, a scrolling column in the middle and a fixed action area below. The
// termination callback is moved straight into the actions child, while the close callback stays
// here and is called without a check, so it must not be an empty function.
ProcessInspectorView::ProcessInspectorView(TelemetryStore& store, TerminateRequest onRequestTerminate,
                                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , onClose_(std::move(onClose))
{
    setObjectName(QStringLiteral("processInspector"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    icon_ = new QLabel(this);
    icon_->setFixedSize(40, 40);
    icon_->setScaledContents(true);
    header->addWidget(icon_);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    // The name can be of any length in a panel of fixed width, so it is elided on the right
    // instead of pushing the close button out.
    name_ = new InspectorParts::ElidedLabel(Qt::ElideRight, this);
    name_->setFont(TextStyles::headline());
    subtitle_ = label(TextStyles::caption(), Theme::secondaryLabel(), this);
    names->addWidget(name_);
    names->addWidget(subtitle_);
    header->addLayout(names, 1);
    close_ = new ProcessPageButton(ProcessPageButton::Style::glass, QStringLiteral("xmark"), TextStyles::caption(QFont::Bold),
                                   this);
    header->addWidget(close_);
    stack->addLayout(header);
    stack->addWidget(divider(this));

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll_);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 4, 0);
    column->setSpacing(14);
    // Both arrays run in step with cards_: index 0 is CPU, 1 memory and 2 disk. setEntry fills
    // titles, values and series by the same indices, so a reordering has to be made in both
    // places.
    const std::array<QColor, 3> colors{Theme::cpuUser(), Theme::ramApp(), Theme::diskRead()};
    const std::array<int, 3> heights{64, 64, 54};
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        auto* card = new QVBoxLayout;
        card->setSpacing(6);
        auto* top = new QHBoxLayout;
        cards_[i].title = label(TextStyles::caption(QFont::DemiBold), Theme::secondaryLabel(), content);
        cards_[i].value = label(TextStyles::subheadline(QFont::Bold), colors[i], content);
        top->addWidget(cards_[i].title);
        top->addStretch(1);
        top->addWidget(cards_[i].value);
        card->addLayout(top);
        auto* box = new InspectorParts::TintedBox(12, 0.04, content);
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(8, 8, 8, 8);
        // The curve starts empty with a maximum of 1; setEntry later supplies the values and the
        // real maximum.
        cards_[i].sparkline = new SparklineCanvas({}, 1, colors[i], true, true, 1.75, box);
        cards_[i].sparkline->setFixedHeight(heights[i]);
        boxLayout->addWidget(cards_[i].sparkline);
        card->addWidget(box);
        column->addLayout(card);
    }
    details_ = new InspectorDetails(store_, content);
    column->addWidget(details_);
    context_ = new DeveloperContextSection(store_, content);
    column->addWidget(context_);
    // The trailing stretch takes the spare height, so short content stays packed at the top.
    column->addStretch(1);
    setScrolledColumn(scroll_, content);
    // Only the scroll area has a stretch factor, so it absorbs height changes and the header and
    // actions keep their own size.
    stack->addWidget(scroll_, 1);
    stack->addWidget(divider(this));

    actions_ = new InspectorActions(store_, std::move(onRequestTerminate), this);
    stack->addWidget(actions_);

    connect(close_, &QAbstractButton::clicked, this, [this] { onClose_(); });
}

// Expects to be called with each new sample of the inspected process. It copies the entry first,
// then updates texts, icon, curves and children from it, also re-reading the language so that a
// switch shows at the next call.
void ProcessInspectorView::setEntry(const ProcessEntry& entry)
{
    // Has to be worked out before entry_ is overwritten. hasEntry_ covers the first call, when the
    // default entry could happen to carry the same pid.
    const bool newProcess = !hasEntry_ || entry.pid != entry_.pid;
    entry_ = entry;
    hasEntry_ = true;
    if (newProcess) {
        // Once per inspected pid, never per sample: the reveals and the open list survive the samples.
        context_->setPid(entry.pid);
        store_.loadDeveloperContext(entry);
    }
    const ResolvedLanguage lang = store_.lang();
    const QString path = QString::fromStdString(entry.executablePath);
    // Fetches the icon only when the process or its path changes. The path is compared as well
    // because a process can replace its executable and keep its pid.
    if (newProcess || path != iconPath_) {
        iconPath_ = path;
        icon_->setPixmap(AppIconCache::shared().icon(path, entry.isGUIApp));
    }
    name_->setFullText(OutsideText::plain(entry.name));
    subtitle_->setText(QStringLiteral("PID ") + QString::number(entry.pid) + QStringLiteral(" · ")
                       + qText(localizedTitle(entry.status, lang)));
    close_->setAccessibleName(qText(store_.text("Zamknij inspektora", "Close inspector")));

    // A pid with no history leaves all three series empty; the cards then still show the entry's
    // current values above an empty curve.
    std::array<std::vector<double>, 3> series;
    const auto history = store_.selectedProcessHistory().find(entry.pid);
    if (history != store_.selectedProcessHistory().end()) {
        for (auto& values : series)
            values.reserve(history->second.size());
        for (const ProcessSamplePoint& point : history->second) {
            series[0].push_back(point.cpu);
            series[1].push_back(point.memMB);
            series[2].push_back(point.diskMBps);
        }
    }
    const bool normalized = store_.useNormalizedCPUScale();
    cards_[0].title->setText(qText(store_.text("Obciążenie CPU", "CPU Utilization")));
    // The shown value and the scale in maxima[0] depend on the same flag, so the figure and its
    // curve stay in the same unit.
    cards_[0].value->setText(qText(
        Formatters::percent(normalized ? entry.cpuPercentNormalized : entry.cpuPercentRaw, 1, lang)));
    cards_[1].title->setText(qText(store_.text("Pamięć fizyczna (Footprint)", "Physical Memory (Footprint)")));
    cards_[1].value->setText(qText(Formatters::bytes(entry.memoryBytes, lang)));
    cards_[2].title->setText(qText(store_.text("Dysk I/O na żywo", "Live Disk I/O")));
    cards_[2].value->setText(qText(Formatters::bytesPerSecond(static_cast<double>(entry.totalDiskBytesPerSec()), lang)));
    // The memory and disk scales are derived from the series themselves, so they must be computed
    // before the loop below moves those vectors away.
    const std::array<double, 3> maxima{ProcessPageModel::cpuScale(normalized), ProcessPageModel::memoryScale(series[1]),
                                       ProcessPageModel::diskScale(series[2])};
    for (std::size_t i = 0; i < cards_.size(); ++i)
        cards_[i].sparkline->setValues(std::move(series[i]), maxima[i]);

    details_->setEntry(entry);
    actions_->setEntry(entry);
}

QString ProcessInspectorView::nameText() const
{
    return name_->fullText();
}

QString ProcessInspectorView::subtitleText() const
{
    return subtitle_->text();
}

// The index isn't checked; it must be 0, 1 or 2, as for sparkline().
QString ProcessInspectorView::metricValue(std::size_t card) const
{
    return cards_[card].value->text();
}

SparklineCanvas* ProcessInspectorView::sparkline(std::size_t card) const
{
    return cards_[card].sparkline;
}

// Paints the glass panel over the full widget area with a corner radius of 22. The translucent
// background set in the constructor lets whatever lies behind show at the corners.
void ProcessInspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glass::paintGlass(painter, Glass::roundedRect(QRectF(rect()), 22), Theme::primaryLabel(), 0.0);
}

}
