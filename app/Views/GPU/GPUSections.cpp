/*
 * Draws the GPU page's utilisation chart card, engine bars and memory card. The page's refresh
 * passes values down, each widget keeps what it needs, and the paint handlers work from that kept
 * state alone. On the chart card both a pointer move and new history end in showReadout(), which
 * switches the header between the legend and the hovered load. The bars compare new values with
 * the kept ones and repaint only on a difference.
 */
#include "app/Views/GPU/GPUSections.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/ChartReadout.hpp"
#include "app/Views/Components/FlightChartSeries.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Components/PerformancePageHeader.hpp"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

constexpr double chartHeight = 240;
// sizeHint() and paintEvent() both take their fonts from these two functions, so the height
// reserved for the text matches what is drawn.
QFont engineTitleFont() { return TextStyles::caption(QFont::Medium); }
QFont engineValueFont() { return TextStyles::caption(QFont::Bold); }
constexpr double engineBarHeight = 8;

}

GPUUtilizationCard::GPUUtilizationCard(QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("waveform.path.ecg"), Theme::gpuAccent(), parent)
{
    setObjectName(QStringLiteral("gpuUtilizationCard"));
    readout_ = new ChartReadout(this);
    readout_->setObjectName(QStringLiteral("gpuLoadReadout"));
    setHeaderTrailing(readout_);
    const ChartSeries axis = ChartAxes::percentAxis();
    chart_ = new LiveAreaChartView(Theme::gpuAccent(), axis.ticks, axis.label, chartHeight, this);
    chart_->setObjectName(QStringLiteral("gpuUtilizationChart"));
    contentLayout()->addWidget(chart_);
    // The chart only reports the hovered index; the card stores it and hands it back for drawing.
    // A repeated index stops here, so pointer moves within one sample cost nothing more.
    connect(chart_, &LiveAreaChartView::hoveredIndexWritten, this, [this](std::optional<int> index) {
        if (index == hoveredIndex_)
            return;
        hoveredIndex_ = index;
        chart_->setHoveredIndex(index);
        showReadout();
    });
}

void GPUUtilizationCard::refresh(const std::vector<TelemetryHistoryPoint>& history, ResolvedLanguage language)
{
    // Kept, like loads_, because showReadout() also runs on hover between refreshes, when neither
    // the history nor the language is passed in.
    language_ = language;
    setTitle(GPUPageModel::chartTitle(language));
    setSubtitle(GPUPageModel::chartSubtitle(history.size(), language));
    chart_->setAccessibleName(title());
    loads_.clear();
    loads_.reserve(history.size());
    for (const TelemetryHistoryPoint& point : history)
        loads_.push_back(point.gpuUtilization);
    chart_->setValues(loads_, 100);
    // The hovered index stays while the samples under it change, so the readout is worked out
    // again even if the pointer has not moved.
    showReadout();
}

void GPUUtilizationCard::showReadout()
{
    // The legend is renewed even while a load is shown, so its language is right when an empty
    // pill text brings it back.
    readout_->setLegend(GPUPageModel::legend(language_), Theme::gpuAccent());
    // An index past the history shows the legend.
    if (hoveredIndex_ && *hoveredIndex_ >= 0 && static_cast<std::size_t>(*hoveredIndex_) < loads_.size())
        readout_->setPill(GPUPageModel::loadReadout(loads_[static_cast<std::size_t>(*hoveredIndex_)], language_),
                          Theme::gpuAccent());
    else
        readout_->setPill(QString(), Theme::gpuAccent());
}

EngineBarView::EngineBarView(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

QSize EngineBarView::sizeHint() const
{
    // The text row takes the taller of the two fonts; a gap of 5 and the bar's 8 are added and the
    // sum is rounded up so that nothing is cut off. A row of 15.2 gives 28.2 and so a height of
    // 29.
    const double row = std::max(QFontMetricsF(engineTitleFont()).height(), QFontMetricsF(engineValueFont()).height());
    return {240, static_cast<int>(std::ceil(row + 5 + engineBarHeight))};
}

QSize EngineBarView::minimumSizeHint() const { return {80, sizeHint().height()}; }

QRectF EngineBarView::barRect() const { return {0, height() - engineBarHeight, static_cast<double>(width()), engineBarHeight}; }

void EngineBarView::setBar(const GPUPageModel::EngineBar& bar, ResolvedLanguage language)
{
    QString value = GPUPageModel::engineValue(bar.percent, language);
    // The formatted value is compared as well, because a language change can alter the number's
    // format while the title, such as the Renderer one, and the percent stay the same.
    if (bar.title == bar_.title && bar.percent == bar_.percent && bar.color == bar_.color && value == value_)
        return;
    bar_ = bar;
    value_ = std::move(value);
    setAccessibleName(bar_.title);
    setAccessibleDescription(value_);
    update();
}

void EngineBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF valueMetrics(engineValueFont());
    // Takes off the same gap and bar height that sizeHint() added, so the two must be changed
    // together.
    const double row = height() - engineBarHeight - 5;
    const double valueWidth = valueMetrics.horizontalAdvance(value_);
    painter.setFont(engineValueFont());
    painter.setPen(bar_.color);
    painter.drawText(QRectF(width() - valueWidth, 0, valueWidth, row), Qt::AlignRight | Qt::AlignVCenter, value_);
    // The value is drawn in full and the title gets what is left after a gap of 8: a width of 240
    // and a value of 40 leave 192. The lower bound keeps the room from going negative in a very
    // narrow widget, and a longer title is elided.
    const double room = std::max(width() - valueWidth - 8, 0.0);
    painter.setFont(engineTitleFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(0, 0, room, row), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(engineTitleFont()).elidedText(bar_.title, Qt::ElideRight, room));
    paintCapsuleBar(painter, barRect(), fraction(), bar_.color);
}

CapsuleBarView::CapsuleBarView(double height, QColor color, QWidget* parent)
    : QWidget(parent)
    , color_(std::move(color))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(static_cast<int>(height));
}

void CapsuleBarView::setFraction(double fraction)
{
    // Clamped before the comparison: NaN, which equals nothing, would otherwise repaint on every
    // call, and 1.2 followed by 1.5 would repaint the same full bar.
    fraction = GPUPageModel::clampedFraction(fraction);
    if (fraction == fraction_)
        return;
    fraction_ = fraction;
    update();
}

void CapsuleBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintCapsuleBar(painter, QRectF(rect()), fraction_, color_);
}

GPUMetricsRow::GPUMetricsRow(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    engines_ = new GlassSectionCard(QString(), QString(), QStringLiteral("square.3.layers.3d"), Theme::gpuAccent(), this);
    engines_->setObjectName(QStringLiteral("gpuEnginesCard"));
    engines_->contentLayout()->setSpacing(12);
    // The loop variable is a reference to the array's pointer, so assigning to it fills bars_
    // itself.
    for (EngineBarView*& bar : bars_) {
        bar = new EngineBarView(engines_);
        engines_->contentLayout()->addWidget(bar);
    }
    // The stretch takes up spare height, so the bars stay together at the top when the memory card
    // beside them is taller.
    engines_->contentLayout()->addStretch(1);
    memory_ = new GlassSectionCard(QString(), QString(), QStringLiteral("memorychip"), Theme::ramApp(), this);
    memory_->setObjectName(QStringLiteral("gpuMemoryCard"));
    memory_->contentLayout()->setSpacing(12);
    memoryBar_ = new CapsuleBarView(10, Theme::ramApp(), memory_);
    memoryBar_->setObjectName(QStringLiteral("gpuMemoryBar"));
    memory_->contentLayout()->addWidget(memoryBar_);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i] = new StatTileView(std::nullopt, memory_);
        // Tiles 0 and 1 go into the first row and 2 and 3 into the second, the order memoryTiles()
        // counts on.
        grid->addWidget(tiles_[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    memory_->contentLayout()->addLayout(grid);
    memory_->contentLayout()->addStretch(1);
    row->addWidget(engines_, 1);
    row->addWidget(memory_, 1);
}

void GPUMetricsRow::refresh(const GPUPageModel::Facts& facts)
{
    engines_->setTitle(GPUPageModel::enginesTitle(facts.language));
    engines_->setSubtitle(GPUPageModel::enginesSubtitle(facts.language));
    const auto bars = GPUPageModel::engineBars(facts);
    // Paired by index, so bars_ needs at least as many widgets as engineBars() has entries; the
    // tiles below follow the same rule.
    for (std::size_t i = 0; i < bars.size(); ++i)
        bars_[i]->setBar(bars[i], facts.language);
    memory_->setTitle(GPUPageModel::memoryTitle(facts));
    memory_->setSubtitle(GPUPageModel::memorySubtitle(facts));
    memoryBar_->setFraction(GPUPageModel::memory(facts).fraction);
    // Reads the title back from the card, so it must stay after setTitle() to follow the host and
    // language.
    memoryBar_->setAccessibleName(memory_->title());
    const auto tiles = GPUPageModel::memoryTiles(facts);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        tiles_[i]->setTexts(tiles[i].title, tiles[i].value);
}

}
