/*
 * Shows one core's history and figures in a card with a tier badge and a close button in its
 * header. The constructor lays out empty widgets, and refresh fills them from the store for a
 * given core id, so nothing meaningful is shown before the first successful refresh. The
 * statistics are computed once per refresh and feed the subtitle, the accent, the chart colour and
 * the six badges, which keeps them in agreement. The chart and the badges hold copies of their
 * data and paint from those alone.
 */
#include "app/Views/CPU/CPUCoreInspector.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/CoreTierBadge.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

constexpr int statWidth = 120;
constexpr int chartHeight = 92;

// The badge's fixed size and its painting both measure with these two fonts, so they must keep
// using the same ones.
QFont statTitleFont() { return TextStyles::caption2(); }
QFont statValueFont() { return TextStyles::subheadline(QFont::Bold); }

}

// The core's history, 92 pt high on a faint plate, in the core's colour of this tick.
class CPUInspectorChart : public QWidget {
public:
    explicit CPUInspectorChart(QWidget* parent)
        : QWidget(parent)
    {
        // The 20 is the inset of 10 above and below in paintEvent: the widget is 112 high and the
        // sparkline keeps 92.
        setFixedHeight(chartHeight + 20);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setSeries(std::vector<double> values, QColor color)
    {
        values_ = std::move(values);
        color_ = std::move(color);
        update();
    }
    const std::vector<double>& values() const { return values_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Glass::fillCachedRoundedRect(painter, QRectF(rect()), 14, Theme::withOpacity(Theme::primaryLabel(), 0.04));
        SparklineCanvas::paint(painter, QRectF(rect()).adjusted(10, 10, -10, -10), values_,
                               {100, color_, true, true, 2.2});
    }

private:
    std::vector<double> values_;
    QColor color_;
};

// One figure: a caption over a bold value on a faint rounded plate.
class CPUStatBadge : public QWidget {
public:
    explicit CPUStatBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(statWidth, static_cast<int>(std::ceil(16 + QFontMetricsF(statTitleFont()).height() + 2 +
                                                           QFontMetricsF(statValueFont()).height())));
    }
    void setStat(const CPUPageModel::Stat& stat)
    {
        // An unchanged figure costs no repaint. The colour is compared as well, since it can
        // change while the text stays the same.
        if (stat.title == stat_.title && stat.value == stat_.value && stat.color == stat_.color)
            return;
        stat_ = stat;
        setAccessibleName(stat.title);
        setAccessibleDescription(stat.value);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Glass::fillCachedRoundedRect(painter, QRectF(rect()), 10, Theme::withOpacity(Theme::primaryLabel(), 0.04));
        const QRectF inner = QRectF(rect()).adjusted(8, 8, -8, -8);
        const QFontMetricsF title(statTitleFont());
        const QFontMetricsF value(statValueFont());
        painter.setFont(statTitleFont());
        painter.setPen(Theme::secondaryLabel());
        // The inner width is 120 - 16 = 104. A longer title is elided to it, while the value below
        // is drawn as it is.
        painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), title.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title.elidedText(stat_.title, Qt::ElideRight, inner.width()));
        painter.setFont(statValueFont());
        painter.setPen(stat_.color);
        painter.drawText(QRectF(inner.left(), inner.top() + title.height() + 2, inner.width(), value.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, stat_.value);
    }

private:
    CPUPageModel::Stat stat_;
};

CPUCoreInspector::CPUCoreInspector(QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("cpu.fill"), Theme::cpuUser(), parent)
{
    setObjectName(QStringLiteral("cpuCoreInspector"));
    auto* trailing = new QWidget(this);
    auto* accessory = new QHBoxLayout(trailing);
    accessory->setContentsMargins(0, 0, 0, 0);
    accessory->setSpacing(8);
    badge_ = new CoreTierBadge(CoreTier::standard, CoreTierBadge::Style::full, trailing);
    // Hidden to match the empty badgeTier_, so a first refresh without a tier has nothing to
    // change.
    badge_->hide();
    accessory->addWidget(badge_, 0, Qt::AlignVCenter);
    close_ = new GlassButton(QString(), TextStyles::subheadline(), trailing);
    close_->setObjectName(QStringLiteral("cpuInspectorClose"));
    connect(close_, &GlassButton::clicked, this, &CPUCoreInspector::closeRequested);
    accessory->addWidget(close_, 0, Qt::AlignVCenter);
    setHeaderTrailing(trailing);

    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    chart_ = new CPUInspectorChart(this);
    row->addWidget(chart_, 1, Qt::AlignVCenter);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    for (std::size_t i = 0; i < statBadges_.size(); ++i) {
        statBadges_[i] = new CPUStatBadge(this);
        // Two columns filled row by row: index 3 lands in row 1, column 1.
        grid->addWidget(statBadges_[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    row->addLayout(grid);
    contentLayout()->addLayout(row);
}

const std::vector<double>& CPUCoreInspector::series() const { return chart_->values(); }

// Both failure checks come before the first change, so a false result leaves the card showing its
// previous core.
bool CPUCoreInspector::refresh(const TelemetryStore& store, const CPUPageModel::TopologyIndex& topologies, int coreId)
{
    if (!store.currentCPU())
        return false;
    const std::vector<CoreCPUSample>& cores = store.currentCPU()->cores;
    // Found by id and not by position, so ids may have gaps or come in another order.
    const auto core = std::ranges::find(cores, coreId, &CoreCPUSample::id);
    if (core == cores.end())
        return false;
    const ResolvedLanguage language = store.lang();
    const HardwareInfo& hardware = store.hardware();
    const std::vector<double>& series = CPUPageModel::coreSeries(store.perCoreHistory(), coreId);
    const CPUPageModel::InspectorStats stats = CPUPageModel::inspectorStats(*core, series);
    // With a single kind of core there is no topology to show, and the null pointer also leaves
    // the badge out below.
    const CoreTopologyEntry* topology =
        hardware.hasHeterogeneousCores() ? CPUPageModel::find(topologies, coreId) : nullptr;

    setTitle(CPUPageModel::inspectorTitle(coreId, language));
    setSubtitle(CPUPageModel::inspectorSubtitle(topology, hardware.hasSuperTier(), stats.samples, language));
    setAccent(stats.color);
    close_->setLabel(CPUPageModel::closeText(language));

    std::optional<CoreTier> tier;
    // The standard tier counts as no tier, so it gets no badge either.
    if (topology != nullptr && topology->tier != CoreTier::standard)
        tier = topology->tier;
    // The badge widget is rebuilt only when the tier changes, not on each tick. The replacement
    // needs the same parent as the old badge, because it takes over that badge's place in the
    // parent's layout.
    if (tier != badgeTier_) {
        badgeTier_ = tier;
        auto* replacement = new CoreTierBadge(tier.value_or(CoreTier::standard), CoreTierBadge::Style::full,
                                              badge_->parentWidget());
        // replaceWidget hands back the old layout item, which the caller must delete; the old
        // widget itself is not part of it and is deleted separately. Both happen before badge_ is
        // pointed at the replacement.
        delete badge_->parentWidget()->layout()->replaceWidget(badge_, replacement);
        delete badge_;
        badge_ = replacement;
        // Without a tier a standard badge stands in, so badge_ still points to a live widget; the
        // explicit hide keeps the layout from showing it.
        badge_->setVisible(tier.has_value());
    }

    chart_->setSeries(series, stats.color);
    // title() already holds the text set above for this core and language.
    chart_->setAccessibleName(title());
    stats_ = CPUPageModel::inspectorStatTexts(stats, language);
    // stats_ and statBadges_ both have six entries, so one index fits both.
    for (std::size_t i = 0; i < stats_.size(); ++i)
        statBadges_[i]->setStat(stats_[i]);
    return true;
}

}
