/*
 * Draws the row of tier filter buttons: one for all cores, then one per performance level with its
 * badge, name, core count, average load and role. The strip stores no filter; a click emits
 * tierPressed, and the highlight changes when refresh is next called with the new filter. refresh
 * recreates the level buttons only when the hardware's levels differ from those last built, and
 * otherwise just replaces their content. Each button measures and paints its own text, so sizeHint
 * and paintEvent must use the same fonts, paddings and spacings.
 */
#include "app/Views/CPU/CPUTierStrip.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/CoreTierBadge.hpp"
#include "core/Formatting/Formatters.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

constexpr double paddingX = 12;
constexpr double paddingY = 8;
constexpr double badgeSpacing = 8;
constexpr double figureSpacing = 6;
// A level name from a remote host could be any length; the button keeps to this.
constexpr double maxTitleWidth = 220;

QFont titleFont() { return TextStyles::caption(QFont::DemiBold); }
QFont figureFont() { return TextStyles::caption(QFont::Bold); }
QFont subtitleFont() { return TextStyles::caption2(); }

// No badge and the standard tier both take no room, not even the spacing. paintEvent tests the
// same condition before drawing; if the two disagreed, the text would be cut or leave a gap.
double badgeWidth(const std::optional<CoreTier>& badge)
{
    if (!badge || *badge == CoreTier::standard)
        return 0;
    return CoreTierBadge::badgeSize(*badge, CoreTierBadge::Style::compact).width() + badgeSpacing;
}

}

CPUTierButton::CPUTierButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CPUTierButton::setContent(Content content)
{
    // Compared before content_ is overwritten. Only the parts that sizeHint measures count; a new
    // color or selection needs a repaint but no new layout.
    const bool resized = content.title != content_.title || content.figure != content_.figure ||
                         content.subtitle != content_.subtitle || content.badge != content_.badge;
    content_ = std::move(content);
    setAccessibleName(content_.title);
    setAccessibleDescription(content_.figure.isEmpty() ? content_.subtitle
                                                       : content_.figure + QStringLiteral(" · ") + content_.subtitle);
    setCheckable(true);
    // Qt flips a checkable button on click, so the checked state is set again from the content
    // here. Painting reads content_.selected, so the highlight follows the filter and not the
    // click.
    setChecked(content_.selected);
    if (resized)
        updateGeometry();
    update();
}

// The width is the wider of the two lines plus the badge and padding. With no badge, a title 80
// wide, a figure 30 wide and a subtitle 60 wide, the first line takes 81 + 6 + 31 = 118 and the
// second 61, so the button is 24 + 118 = 142 wide.
QSize CPUTierButton::sizeHint() const
{
    const QFontMetricsF title(titleFont());
    const QFontMetricsF figure(figureFont());
    const QFontMetricsF subtitle(subtitleFont());
    // The extra unit leaves slack for fractional text widths, so a title that fits is not elided.
    // The cap covers the title alone; the figure is added in full afterwards.
    double first = std::min(title.horizontalAdvance(content_.title) + 1, maxTitleWidth);
    if (!content_.figure.isEmpty())
        first += figureSpacing + figure.horizontalAdvance(content_.figure) + 1;
    const double second = std::min(subtitle.horizontalAdvance(content_.subtitle) + 1, maxTitleWidth);
    const double width = 2 * paddingX + badgeWidth(content_.badge) + std::max(first, second);
    const double height = 2 * paddingY + std::max(title.height(), figure.height()) + 1 + subtitle.height();
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void CPUTierButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const bool selected = content_.selected;
    painter.fillPath(Glass::roundedRect(bounds, 12), selected ? Theme::withOpacity(content_.color, 0.18)
                                                              : Theme::withOpacity(Theme::primaryLabel(), 0.04));
    if (selected)
        Glass::strokeInside(painter, bounds, 12, Theme::withOpacity(content_.color, 0.6), 1.2);
    else
        Glass::strokeInside(painter, bounds, 12, Theme::withOpacity(Theme::primaryLabel(), 0.08), 0.8);

    // From here x marks the left edge of the text; a badge pushes it right, so both lines start
    // beside the badge.
    const QRectF inner = bounds.adjusted(paddingX, paddingY, -paddingX, -paddingY);
    double x = inner.left();
    if (content_.badge && *content_.badge != CoreTier::standard) {
        const QSize badge = CoreTierBadge::badgeSize(*content_.badge, CoreTierBadge::Style::compact);
        CoreTierBadge::paint(painter, QPointF(x, inner.center().y() - badge.height() / 2.0), *content_.badge,
                             CoreTierBadge::Style::compact);
        x += badge.width() + badgeSpacing;
    }
    const QFontMetricsF title(titleFont());
    const QFontMetricsF figure(figureFont());
    const QFontMetricsF subtitle(subtitleFont());
    const double firstHeight = std::max(title.height(), figure.height());
    const double figureWidth = content_.figure.isEmpty() ? 0.0 : figure.horizontalAdvance(content_.figure) + 1;
    // The figure keeps its full width and the title gives way. In an inner width of 118 with a
    // figure of 31, the title gets 118 - 37 = 81; a longer one is elided. The lower bound of 0
    // covers a button squeezed below its hint.
    const double titleRoom =
        std::max(inner.right() - x - (figureWidth > 0 ? figureWidth + figureSpacing : 0.0), 0.0);
    const QString titleText = title.elidedText(content_.title, Qt::ElideRight, titleRoom);
    // The figure follows the text actually drawn, so after a short title it sits close by instead
    // of at the right edge.
    const double titleWidth = std::min(title.horizontalAdvance(titleText) + 1, titleRoom);
    painter.setFont(titleFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(x, inner.top(), titleWidth, firstHeight), Qt::AlignLeft | Qt::AlignVCenter, titleText);
    if (figureWidth > 0) {
        painter.setFont(figureFont());
        painter.setPen(content_.color);
        painter.drawText(QRectF(x + titleWidth + figureSpacing, inner.top(), figureWidth, firstHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, content_.figure);
    }
    painter.setFont(subtitleFont());
    painter.setPen(Theme::secondaryLabel());
    const double subtitleRoom = std::max(inner.right() - x, 0.0);
    painter.drawText(QRectF(x, inner.top() + firstHeight + 1, subtitleRoom, subtitle.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, subtitle.elidedText(content_.subtitle, Qt::ElideRight, subtitleRoom));
}

CPUTierStrip::CPUTierStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cpuTierStrip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    all_ = new CPUTierButton(this);
    all_->setObjectName(QStringLiteral("cpuTierAll"));
    // An empty tier means no filter, which the page takes as a request to clear it.
    connect(all_, &QAbstractButton::clicked, this, [this] { emit tierPressed(std::nullopt); });
    row->addWidget(all_);
    row->addStretch(1);
}

// Leaves the "all" button and the trailing stretch in place and replaces only the buttons between
// them. Deleting a widget also takes it out of the layout.
void CPUTierStrip::rebuild(const std::vector<PerfLevelInfo>& levels)
{
    for (CPUTierButton* button : levels_)
        delete button;
    levels_.clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (const PerfLevelInfo& level : levels) {
        auto* button = new CPUTierButton(this);
        const CoreTier tier = coreTierFromPerfLevelName(level.name);
        // The tier is captured by value, since the loop variable is gone by the time a click
        // arrives.
        connect(button, &QAbstractButton::clicked, this, [this, tier] { emit tierPressed(tier); });
        // Index 0 belongs to the "all" button, so the first level goes in at 1 and the second at
        // 2, which keeps the stretch last.
        row->insertWidget(static_cast<int>(levels_.size()) + 1, button);
        levels_.push_back(button);
    }
    // Kept both to detect changed levels and because refresh pairs levels_[i] with builtFor_[i].
    builtFor_ = levels;
}

void CPUTierStrip::refresh(const TelemetryStore& store, const CPUPageModel::TopologyIndex& topologies,
                           std::optional<CoreTier> filter)
{
    const HardwareInfo& hardware = store.hardware();
    const ResolvedLanguage language = store.lang();
    // Must run before the loop below, which relies on one button per level. With unchanged levels
    // the buttons survive, along with their hover and focus state.
    if (hardware.perfLevels != builtFor_)
        rebuild(hardware.perfLevels);
    // Without a CPU snapshot the levels are still listed, each with an average of 0.
    static const std::vector<CoreCPUSample> noCores;
    const std::vector<CoreCPUSample>& cores = store.currentCPU() ? store.currentCPU()->cores : noCores;

    all_->setContent({std::nullopt, CPUPageModel::allTiersTitle(hardware.logicalCores, language), QString(),
                      CPUPageModel::allTiersSubtitle(language), Theme::cpuUser(), !filter.has_value()});
    const bool hasSuper = hardware.hasSuperTier();
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        const PerfLevelInfo& level = builtFor_[i];
        // Derived from the name just as in rebuild, so the highlighted tier is the one a click
        // sends. Levels whose names give the same tier share one average and light up together.
        const CoreTier tier = coreTierFromPerfLevelName(level.name);
        const double average = CPUPageModel::tierAverage(cores, topologies, tier);
        levels_[i]->setContent({tier,
                                OutsideText::plain(level.name) + QStringLiteral(" (") +
                                    QString::number(level.logicalCount) + QLatin1Char(')'),
                                qText(Formatters::percent(average, 0, language)),
                                qText(localizedRole(tier, language, hasSuper)), Theme::tierColor(tier),
                                filter == tier});
    }
}

}
