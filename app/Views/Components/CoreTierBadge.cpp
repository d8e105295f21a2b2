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
    return {0, 9, 0, 5, 2};
}

}

CoreTierBadge::CoreTierBadge(CoreTier tier, Style style, QWidget* parent)
    : QWidget(parent)
    , tier_(tier)
    , style_(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (tier == CoreTier::standard)
        setFixedSize(0, 0);
}

QString CoreTierBadge::labelText() const
{
    const bool word = style_ == Style::full;
    switch (tier_) {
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

QString CoreTierBadge::symbolName() const
{
    if (style_ == Style::micro)
        return {};
    switch (tier_) {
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

QSize CoreTierBadge::sizeHint() const
{
    if (tier_ == CoreTier::standard)
        return {0, 0};
    const Metrics m = metricsFor(style_);
    const QFontMetricsF label(TextStyles::system(m.labelSize, QFont::Bold));
    double width = label.horizontalAdvance(labelText()) + 2 * m.paddingX;
    if (m.symbolSize > 0)
        width += m.symbolSize + m.spacing;
    const double height = std::max(label.height(), m.symbolSize) + 2 * m.paddingY;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void CoreTierBadge::paintEvent(QPaintEvent*)
{
    if (tier_ == CoreTier::standard)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Metrics m = metricsFor(style_);
    const QColor color = Theme::tierColor(tier_);
    const QRectF bounds(rect());
    painter.fillPath(Glass::capsule(bounds), Theme::withOpacity(color, 0.16));
    Glass::strokeInside(painter, bounds, bounds.height() / 2, Theme::withOpacity(color, 0.35), 0.7);

    double x = m.paddingX;
    if (m.symbolSize > 0) {
        Symbols::paint(painter, QRectF(x, 0, m.symbolSize, bounds.height()), symbolName(), color, m.symbolSize);
        x += m.symbolSize + m.spacing;
    }
    painter.setFont(TextStyles::system(m.labelSize, QFont::Bold));
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, bounds.width() - x - m.paddingX, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelText());
}

}
