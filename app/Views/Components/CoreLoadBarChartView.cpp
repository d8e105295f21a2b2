/*
 * Draws per-core load bars beside a percentage axis and above a row of core labels. setCores()
 * filters out updates that would look the same and remeasures the labels only when ids or tiers
 * change. The measured row height then fixes the plot rectangle, from which painting derives the
 * slots shared by bars and labels. Painting goes from axis to labels to guides to bars, and stops
 * early when there are no cores or the plot is too small.
 */
#include "app/Views/Components/CoreLoadBarChartView.hpp"

#include "app/Design/RasterBands.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/ChartGeometry.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvantis {

namespace {

constexpr double axisWidth = 34;
constexpr double axisBottomPadding = 16;
constexpr double plotToLabels = 4;
constexpr double labelGap = 3;
constexpr double barRadius = 4;

QFont coreNumberFont() { return TextStyles::system(9, QFont::Medium); }
QFont tierLetterFont() { return TextStyles::system(8.5, QFont::Bold); }

void paintBar(QPainter& painter, const QRectF& bar)
{
    // Rows between the rounded ends hold a plain rectangle, which rasterises for a fraction of the
    // rounded shape's cost: the ends are the rounded shape clipped to their rows, the middle the
    // rectangle clipped to the rest. The painter sits on whole pixels, so the rows part exactly.
    const double top = std::floor(bar.top());
    const double middleTop = std::ceil(bar.top() + barRadius);
    const double middleBottom = std::floor(bar.bottom() - barRadius);
    const double bottom = std::ceil(bar.bottom());
    const auto rounded = [&] { painter.drawRoundedRect(bar, barRadius, barRadius); };
    // A bar from 10.4 to 100 has its ends in rows 10–15 and 96–100 and its middle in 15–96. One
    // from 90 to 100 leaves only rows 94–96, too few to be worth splitting, and for very short
    // bars the difference is negative; both are drawn whole.
    if (middleBottom - middleTop < 8) {
        RasterBands::paint(painter, bar, rounded);
        return;
    }
    const auto clipped = [&](double from, double to, const std::function<void()>& draw, int bandRows) {
        // One pixel wider on each side, so the clip cuts rows only and leaves the antialiased side
        // edges intact.
        const QRectF rows(bar.left() - 1, from, bar.width() + 2, to - from);
        painter.save();
        painter.setClipRect(rows, Qt::IntersectClip);
        RasterBands::paint(painter, rows, draw, bandRows);
        painter.restore();
    };
    clipped(top, middleTop, rounded, 16);
    clipped(middleTop, middleBottom, [&] { painter.drawRect(bar); }, 30);
    clipped(middleBottom, bottom, rounded, 16);
}

}

CoreLoadBarChartView::CoreLoadBarChartView(double height, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(static_cast<int>(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CoreLoadBarChartView::setCores(std::vector<CoreCPUSample> cores, std::map<int, CoreTier> coreTiers)
{
    // Only the sum is drawn, so a shift from 10 user and 5 system to 5 and 10 needs no repaint.
    const auto sameLoad = [](const CoreCPUSample& a, const CoreCPUSample& b) {
        return a.id == b.id && a.userPercent + a.systemPercent == b.userPercent + b.systemPercent;
    };
    const bool sameIds = std::ranges::equal(cores, cores_, {}, &CoreCPUSample::id, &CoreCPUSample::id);
    if (sameIds && coreTiers == coreTiers_ && std::ranges::equal(cores, cores_, sameLoad))
        return;
    // Worked out before the moves below overwrite the old tiers. Loads are left out because no
    // label depends on them.
    const bool remeasure = !sameIds || coreTiers != coreTiers_;
    cores_ = std::move(cores);
    coreTiers_ = std::move(coreTiers);
    if (remeasure)
        measureLabels();
    update();
}

void CoreLoadBarChartView::measureLabels()
{
    const QFontMetricsF metrics(coreNumberFont());
    widestLabel_ = 0;
    bool lettered = false;
    for (const CoreCPUSample& core : cores_) {
        widestLabel_ = std::max(widestLabel_, metrics.horizontalAdvance(QStringLiteral("C%1").arg(core.id)));
        const auto tier = coreTiers_.find(core.id);
        // One core with a tier letter is enough to reserve the second line for the whole row,
        // which keeps the core numbers aligned.
        lettered = lettered || (tier != coreTiers_.end() && !shortBadge(tier->second).empty());
    }
    // Zero without cores, which makes barPlotRect() drop the gap above the labels as well.
    labelRowHeight_ = cores_.empty()
                          ? 0.0
                          : std::ceil(metrics.height() + (lettered ? 1 + QFontMetricsF(tierLetterFont()).height() : 0.0));
}

void CoreLoadBarChartView::changeEvent(QEvent* event)
{
    // The labels' fonts follow the application's.
    if (event->type() == QEvent::FontChange) {
        measureLabels();
        update();
    }
    QWidget::changeEvent(event);
}

double CoreLoadBarChartView::labelRowHeight() const { return labelRowHeight_; }

QRectF CoreLoadBarChartView::barPlotRect() const
{
    const double left = axisWidth + ChartGeometry::labelSpacing;
    const double rowHeight = labelRowHeight();
    // A widget 342 wide and 150 high with a label row of 24 gets a plot 300 wide and 122 high,
    // starting at x 42. The clamps keep a very small widget from giving negative sizes.
    const double plotHeight = std::max(height() - rowHeight - (rowHeight > 0 ? plotToLabels : 0), 0.0);
    return {left, 0, std::max(width() - left, 0.0), plotHeight};
}

QRectF CoreLoadBarChartView::barRect(std::size_t index, std::size_t count, double load, double plotWidth,
                                     double plotHeight)
{
    // The count must be above 0; paintEvent() returns before this when there are no cores. With 10
    // cores on a width of 300, each slot is 30, its bar 19.2 wide and inset by 5.4.
    const double slot = plotWidth / static_cast<double>(count);
    const double barWidth = std::max(slot * 0.64, 6.0);
    // NaN needs its own test, since it is not below 0 and std::min would pass it on into the
    // rectangle. Loads above 100 are capped at the full height.
    const double share = (std::isnan(load) || load < 0) ? 0.0 : std::min(load / 100, 1.0);
    // An idle core keeps a sliver 2 high, so its slot does not look empty.
    const double barHeight = std::max(plotHeight * share, 2.0);
    return {slot * static_cast<double>(index) + (slot - barWidth) / 2, plotHeight - barHeight, barWidth, barHeight};
}

std::size_t CoreLoadBarChartView::labelStep(double slotWidth, double labelWidth)
{
    if (slotWidth <= 0)
        return 1;
    // A label 17 wide plus the gap of 3 needs two slots of 10, so every second core is labelled.
    // The small subtraction keeps a rounding error just above 2 from making the step 3.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((labelWidth + labelGap) / slotWidth - 1e-9)));
}

std::size_t CoreLoadBarChartView::currentLabelStep() const
{
    if (cores_.empty())
        return 1;
    // Uses the same slot width as paintEvent(), so the step matches the cells drawn there.
    return labelStep(barPlotRect().width() / static_cast<double>(cores_.size()), widestLabel_);
}

void CoreLoadBarChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ChartGeometry::paintLabelColumn(painter, QRectF(0, 0, axisWidth, height() - axisBottomPadding),
                                    {QStringLiteral("100%"), QStringLiteral("75%"), QStringLiteral("50%"),
                                     QStringLiteral("25%"), QStringLiteral("0%")},
                                    TextStyles::caption2(), Theme::secondaryLabel(), 0);

    const QRectF plot = barPlotRect();
    const std::size_t count = cores_.size();
    if (count == 0)
        return;

    // Core labels: "C<id>" with the tier letter under it, each centred in an equal share of the width.
    const double slot = plot.width() / static_cast<double>(count);
    const QFontMetricsF numberMetrics(coreNumberFont());
    // The labels hang from the widget's bottom edge, while the plot is measured from the top;
    // plotToLabels separates the two.
    const double rowTop = height() - labelRowHeight();
    const std::size_t step = currentLabelStep();
    // The step thins out the labels alone; the bar loop below still visits each core.
    for (std::size_t i = 0; i < count; i += step) {
        // k slots wide, centred on the core's own slot.
        const double centre = plot.left() + slot * (static_cast<double>(i) + 0.5);
        const double cellWidth = slot * static_cast<double>(step);
        const QRectF cell(centre - cellWidth / 2, rowTop, cellWidth, labelRowHeight());
        painter.setFont(coreNumberFont());
        painter.setPen(Theme::secondaryLabel());
        painter.drawText(QRectF(cell.left(), cell.top(), cell.width(), numberMetrics.height()), Qt::AlignCenter,
                         QStringLiteral("C%1").arg(cores_[i].id));
        const auto tier = coreTiers_.find(cores_[i].id);
        if (tier == coreTiers_.end() || shortBadge(tier->second).empty())
            continue;
        painter.setFont(tierLetterFont());
        painter.setPen(Theme::tierColor(tier->second));
        painter.drawText(QRectF(cell.left(), cell.top() + numberMetrics.height() + 1, cell.width(),
                                QFontMetricsF(tierLetterFont()).height()),
                         Qt::AlignCenter, QString::fromLatin1(shortBadge(tier->second).data(), static_cast<qsizetype>(shortBadge(tier->second).size())));
    }

    const double w = plot.width();
    const double h = plot.height();
    // The axis and the labels are already painted here, so a tiny plot loses only its guides and
    // bars.
    if (w <= 8 || h <= 8)
        return;
    // From here on coordinates are relative to the plot, as barRect() returns them. The offset is
    // 42 across and 0 down, which keeps the whole-pixel rows that paintBar() relies on.
    painter.translate(plot.topLeft());
    // The heights use the bars' scale, with 0% at h and 100% at 0, and are drawn first so that the
    // bars lie over them.
    guides_.paint(painter, {h, h * 0.75, h * 0.5, h * 0.25, 0.0}, w,
                  ChartGeometry::dashedPen(Theme::withOpacity(Theme::primaryLabel(), 0.10), 0.6));
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < count; ++i) {
        const double load = cores_[i].userPercent + cores_[i].systemPercent;
        painter.setBrush(Theme::withOpacity(Theme::heatColor(load), 0.85));
        paintBar(painter, barRect(i, count, load, w, h));
    }
}

}
