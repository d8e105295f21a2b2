/*
 * Sizes and draws a capsule-shaped badge for a core tier, either as a widget of its own or into a
 * painter another view is already using. The static functions hold the logic: badgeSize measures
 * the label plus the padding and symbol slot that metricsFor gives for the style, and paint calls
 * badgeSize again, so the capsule drawn is the one a caller made room for. The widget only keeps a
 * tier and a style to pass on to them.
 */
#include "app/Views/Components/CoreTierBadge.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

struct Metrics {
    double symbolSize; // 0: no symbol
    double labelSize;
    double spacing;
    double paddingX;
    double paddingY;
};

Metrics metricsFor(CoreTierBadge::Style style)
{
    switch (style) {
    case CoreTierBadge::Style::micro:
        return {0, 9, 0, 5, 2};
    case CoreTierBadge::Style::compact:
        return {8, 9, 3, 6, 2};
    case CoreTierBadge::Style::full:
        return {10, 11, 3, 8, 3};
    }
    // Reached only by a value outside the enum, which gets the micro look.
    return {0, 9, 0, 5, 2};
}

}

CoreTierBadge::CoreTierBadge(CoreTier tier, Style style, QWidget* parent)
    : QWidget(parent)
    , tier_(tier)
    , style_(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The fixed size holds whatever the layout would offer, so the empty badge leaves no gap of
    // its own width.
    if (tier == CoreTier::standard)
        setFixedSize(0, 0);
}

QString CoreTierBadge::labelText(CoreTier tier, Style style)
{
    const bool word = style == Style::full;
    switch (tier) {
    case CoreTier::superCore:
        return word ? QStringLiteral("Super") : QStringLiteral("S");
    case CoreTier::performance:
        return word ? QStringLiteral("Performance") : QStringLiteral("P");
    case CoreTier::efficiency:
        return word ? QStringLiteral("Efficiency") : QStringLiteral("E");
    case CoreTier::standard:
        break;
    }
    return {};
}

QString CoreTierBadge::symbolName(CoreTier tier, Style style)
{
    // Goes with metricsFor, where micro has a symbol size of 0 and so no slot to draw in.
    if (style == Style::micro)
        return {};
    switch (tier) {
    case CoreTier::superCore:
        return QStringLiteral("bolt.fill");
    case CoreTier::performance:
        return QStringLiteral("speedometer");
    case CoreTier::efficiency:
        return QStringLiteral("leaf.fill");
    case CoreTier::standard:
        break;
    }
    return {};
}

QSize CoreTierBadge::badgeSize(CoreTier tier, Style style)
{
    if (tier == CoreTier::standard)
        return {0, 0};
    const Metrics m = metricsFor(style);
    const QFontMetricsF label(TextStyles::system(m.labelSize, QFont::Bold));
    double width = label.horizontalAdvance(labelText(tier, style)) + 2 * m.paddingX;
    // A compact badge whose letter is 7 wide comes to 7 + 2 * 6 + 8 + 3 = 30.
    if (m.symbolSize > 0)
        width += m.symbolSize + m.spacing;
    const double height = std::max(label.height(), m.symbolSize) + 2 * m.paddingY;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void CoreTierBadge::paint(QPainter& painter, const QPointF& origin, CoreTier tier, Style style)
{
    if (tier == CoreTier::standard)
        return;
    // The painter may be a caller's, in the middle of its own painting, so the translation, font,
    // pen and hint set here are undone at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    const Metrics m = metricsFor(style);
    const QColor color = Theme::tierColor(tier);
    const QRectF bounds(QPointF(0, 0), QSizeF(badgeSize(tier, style)));
    painter.fillPath(Glass::capsule(bounds), Theme::withOpacity(color, 0.16));
    Glass::strokeInside(painter, bounds, bounds.height() / 2, Theme::withOpacity(color, 0.35), 0.7);

    double x = m.paddingX;
    if (m.symbolSize > 0) {
        // In a full badge the symbol spans 8 to 18 and the label starts at 21.
        Symbols::paint(painter, QRectF(x, 0, m.symbolSize, bounds.height()), symbolName(tier, style), color,
                       m.symbolSize);
        x += m.symbolSize + m.spacing;
    }
    painter.setFont(TextStyles::system(m.labelSize, QFont::Bold));
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, bounds.width() - x - m.paddingX, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelText(tier, style));
    painter.restore();
}

void CoreTierBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), tier_, style_);
}

}
