/*
 * Draws a value on a tinted rounded cell with a bar that covers a share of its width. The widget
 * stores text, ratio and colour and hands them to the static paint function, which other views can
 * call with a cell of their own. Both paths clamp the ratio, so direct callers need not do so.
 */
#include "app/Views/Components/HeatMapMetricBadge.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr int badgeHeight = 24;
constexpr double cornerRadius = 7;
constexpr double textPadding = 8;

QFont textFont(double ratio) { return TextStyles::system(12, ratio > 0.25 ? QFont::DemiBold : QFont::Medium); }

}

HeatMapMetricBadge::HeatMapMetricBadge(QString text, double ratio, QColor color, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , ratio_(clampedRatio(ratio))
    , color_(std::move(color))
{
    setFixedHeight(badgeHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeatMapMetricBadge::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void HeatMapMetricBadge::setValue(QString text, double ratio)
{
    text_ = std::move(text);
    ratio_ = clampedRatio(ratio);
    // The hinted width depends on the text and also on the ratio, which picks the font weight.
    updateGeometry();
    update();
}

double HeatMapMetricBadge::clampedRatio(double ratio)
{
    // NaN needs its own test: it is not below 0, and std::min would return it unchanged.
    if (std::isnan(ratio) || ratio < 0)
        return 0;
    return std::min(ratio, 1.0);
}

QRectF HeatMapMetricBadge::fillBarRect(double ratio, const QSizeF& cell)
{
    return {0, 0, clampedRatio(ratio) * cell.width(), cell.height()};
}

QSize HeatMapMetricBadge::sizeHint() const
{
    const double textWidth = QFontMetricsF(textFont(ratio_)).horizontalAdvance(text_);
    return {static_cast<int>(std::ceil(textWidth + 2 * textPadding)), badgeHeight};
}

void HeatMapMetricBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), text_, ratio_, color_);
}

void HeatMapMetricBadge::paint(QPainter& painter, const QRectF& cell, const QString& text, double ratio, const QColor& color)
{
    ratio = clampedRatio(ratio);
    // At ratio 0.5 the cell is tinted at 0.06 + 0.17 = 0.23 opacity, and the bar above it, half
    // the cell wide, at 0.16 + 0.12 = 0.28.
    painter.fillPath(Glass::roundedRect(cell, cornerRadius), Theme::withOpacity(color, 0.06 + 0.34 * ratio));
    QRectF bar = fillBarRect(ratio, cell.size());
    // fillBarRect starts at the origin, so the bar is moved to the cell's corner.
    bar.translate(cell.topLeft());
    if (bar.width() > 0)
        painter.fillPath(Glass::roundedRect(bar, cornerRadius), Theme::withOpacity(color, 0.16 + 0.24 * ratio));
    painter.setFont(textFont(ratio));
    painter.setPen(ratio > 0.65 ? color : Theme::primaryLabel());
    painter.drawText(cell.adjusted(textPadding, 0, -textPadding, 0), Qt::AlignRight | Qt::AlignVCenter, text);
}

}
