#include "app/Views/Components/CoreTileGrid.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/CoreTierBadge.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr double padding = 10;
constexpr double stackSpacing = 6;
constexpr double cornerRadius = 12;
// Chrome pixmaps are few (a handful of colours and tints per size); past this the cache starts over.
constexpr int chromeCacheLimit = 64;

// Detailed tiles and heat cells.
constexpr double detailedPadding = 12;
constexpr double detailedSpacing = 8;
constexpr double detailedRadius = 16;
constexpr double barHeight = 5;
constexpr double heatPaddingX = 8;
constexpr double heatPaddingY = 14;
constexpr double heatSpacing = 6;

QFont labelFont() { return TextStyles::caption2(QFont::DemiBold); }
QFont valueFont() { return TextStyles::caption(QFont::Bold); }
QFont detailedLabelFont() { return TextStyles::caption(QFont::DemiBold); }
QFont detailedValueFont() { return TextStyles::subheadline(QFont::Bold); }
QFont heatValueFont() { return TextStyles::system(17, QFont::Bold); }
QFont heatDetailFont() { return TextStyles::caption2(); }

double headerHeight()
{
    return std::max({QFontMetricsF(labelFont()).height(), QFontMetricsF(valueFont()).height(),
                     static_cast<double>(CoreTierBadge::badgeSize(CoreTier::performance, CoreTierBadge::Style::micro).height())});
}

double detailedHeaderHeight()
{
    return std::max({QFontMetricsF(detailedLabelFont()).height(), QFontMetricsF(detailedValueFont()).height(),
                     static_cast<double>(CoreTierBadge::badgeSize(CoreTier::performance, CoreTierBadge::Style::compact).height())});
}

}

TileFlow TileFlow::compute(double width, double minimumWidth, double maximumWidth, double spacing)
{
    TileFlow flow;
    const double available = std::max(width, 0.0);
    flow.columns = std::max(1, static_cast<int>(std::floor((available + spacing) / (minimumWidth + spacing))));
    flow.tileWidth = std::min(maximumWidth, (available - (flow.columns - 1) * spacing) / flow.columns);
    flow.tileWidth = std::max(flow.tileWidth, 0.0);
    const double used = flow.columns * flow.tileWidth + (flow.columns - 1) * spacing;
    flow.leftInset = std::max((available - used) / 2, 0.0);
    return flow;
}

int TileFlow::rows(std::size_t tileCount) const
{
    return static_cast<int>((tileCount + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
}

CoreTileGrid::CoreTileGrid(Geometry geometry, QWidget* parent)
    : QWidget(parent)
    , geometry_(geometry)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void CoreTileGrid::setTiles(std::vector<Tile> tiles)
{
    const bool countChanged = tiles.size() != tiles_.size();
    tiles_ = std::move(tiles);
    if (countChanged)
        updateGeometry();
    update();
}

void CoreTileGrid::setTileGeometry(Geometry geometry)
{
    geometry_ = geometry;
    chromeCache_.clear();
    updateGeometry();
    update();
}

double CoreTileGrid::tileHeight() const
{
    switch (geometry_.style) {
    case Style::compact:
        break;
    case Style::detailed:
        return std::ceil(2 * detailedPadding + detailedHeaderHeight() + 2 * detailedSpacing + geometry_.sparkHeight +
                         barHeight);
    case Style::heat:
        return std::ceil(2 * heatPaddingY + headerHeight() + QFontMetricsF(heatValueFont()).height() +
                         QFontMetricsF(heatDetailFont()).height() + 2 * heatSpacing);
    }
    return std::ceil(2 * padding + headerHeight() + stackSpacing + geometry_.sparkHeight);
}

int CoreTileGrid::heightForWidth(int width) const
{
    const TileFlow flow = TileFlow::compute(width, geometry_.minimumTileWidth, geometry_.maximumTileWidth,
                                            geometry_.spacing);
    const int rows = flow.rows(tiles_.size());
    if (rows == 0)
        return 0;
    return static_cast<int>(std::ceil(rows * tileHeight() + (rows - 1) * geometry_.spacing));
}

QSize CoreTileGrid::sizeHint() const
{
    const int width = static_cast<int>(4 * geometry_.maximumTileWidth + 3 * geometry_.spacing);
    return {width, heightForWidth(width)};
}

QSize CoreTileGrid::minimumSizeHint() const { return {static_cast<int>(geometry_.minimumTileWidth), 0}; }

QRectF CoreTileGrid::tileRect(std::size_t index) const
{
    if (index >= tiles_.size())
        return {};
    const TileFlow flow = TileFlow::compute(width(), geometry_.minimumTileWidth, geometry_.maximumTileWidth,
                                            geometry_.spacing);
    const auto columns = static_cast<std::size_t>(flow.columns);
    const double x = flow.leftInset + static_cast<double>(index % columns) * (flow.tileWidth + geometry_.spacing);
    const double y = static_cast<double>(index / columns) * (tileHeight() + geometry_.spacing);
    return {x, y, flow.tileWidth, tileHeight()};
}

std::optional<std::size_t> CoreTileGrid::tileAt(const QPointF& point) const
{
    if (tiles_.empty())
        return std::nullopt;
    const TileFlow flow = TileFlow::compute(width(), geometry_.minimumTileWidth, geometry_.maximumTileWidth,
                                            geometry_.spacing);
    const double pitchX = flow.tileWidth + geometry_.spacing;
    const double pitchY = tileHeight() + geometry_.spacing;
    if (point.x() < flow.leftInset || point.y() < 0 || pitchX <= 0)
        return std::nullopt;
    const auto column = static_cast<std::size_t>((point.x() - flow.leftInset) / pitchX);
    const auto row = static_cast<std::size_t>(point.y() / pitchY);
    if (column >= static_cast<std::size_t>(flow.columns))
        return std::nullopt;
    const std::size_t index = row * static_cast<std::size_t>(flow.columns) + column;
    if (index >= tiles_.size() || !tileRect(index).contains(point))
        return std::nullopt;
    return index;
}

const QPixmap& CoreTileGrid::chrome(const QSizeF& size, const QColor& color, double tintOpacity, bool selected)
{
    const bool dark = Theme::isDarkScheme();
    const qreal ratio = devicePixelRatioF();
    const QString key = QStringLiteral("%1x%2:%3:%4:%5:%6:%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba())
                            .arg(tintOpacity)
                            .arg(dark)
                            .arg(ratio)
                            .arg(selected);
    auto found = chromeCache_.find(key);
    if (found != chromeCache_.end())
        return *found;
    if (chromeCache_.size() >= chromeCacheLimit)
        chromeCache_.clear();
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    const double radius = geometry_.style == Style::compact ? cornerRadius : detailedRadius;
    const QPainterPath shape = Glass::roundedRect(bounds, radius);
    painter.fillPath(shape, Theme::withOpacity(color, tintOpacity));
    Glass::paintMaterial(painter, shape);
    switch (geometry_.style) {
    case Style::compact:
        Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(Theme::primaryLabel(), 0.09), 0.8);
        break;
    case Style::detailed:
        if (selected)
            Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(color, 0.8), 1.5);
        else
            Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(Theme::primaryLabel(), 0.1), 0.8);
        break;
    case Style::heat:
        Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(color, 0.25), 0.9);
        break;
    }
    painter.end();
    return *chromeCache_.insert(key, pixmap);
}

void CoreTileGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        const QRectF bounds = tileRect(i);
        if (!dirty.intersects(bounds.toAlignedRect()))
            continue;
        const Tile& tile = tiles_[i];
        painter.drawPixmap(bounds.topLeft(), chrome(bounds.size(), tile.color, tile.tintOpacity, tile.selected));
        switch (geometry_.style) {
        case Style::compact:
            paintCompact(painter, bounds, tile);
            break;
        case Style::detailed:
            paintDetailed(painter, bounds, tile);
            break;
        case Style::heat:
            paintHeat(painter, bounds, tile);
            break;
        }
    }
}

void CoreTileGrid::paintCompact(QPainter& painter, const QRectF& bounds, const Tile& tile) const
{
    const QFontMetricsF labelMetrics(labelFont());
    const QFontMetricsF valueMetrics(valueFont());
    const QRectF inner = bounds.adjusted(padding, padding, -padding, -padding);
    const QRectF row(inner.left(), inner.top(), inner.width(), headerHeight());

    const double valueWidth = valueMetrics.horizontalAdvance(tile.value) + 1;
    painter.setFont(valueFont());
    painter.setPen(tile.color);
    painter.drawText(QRectF(row.right() - valueWidth, row.top(), valueWidth, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter, tile.value);

    double x = row.left();
    const double labelRoom = std::max(row.width() - valueWidth - 2, 0.0);
    const double labelWidth = std::min(labelMetrics.horizontalAdvance(tile.label) + 1, labelRoom);
    painter.setFont(labelFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(x, row.top(), labelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(tile.label, Qt::ElideRight, labelWidth));
    x += labelWidth + 4;
    if (tile.badge && *tile.badge != CoreTier::standard) {
        const QSize badge = CoreTierBadge::badgeSize(*tile.badge, CoreTierBadge::Style::micro);
        if (x + badge.width() <= row.right() - valueWidth - 2)
            CoreTierBadge::paint(painter, QPointF(x, row.center().y() - badge.height() / 2.0), *tile.badge,
                                 CoreTierBadge::Style::micro);
    }
    const QRectF spark(inner.left(), row.bottom() + stackSpacing, inner.width(), geometry_.sparkHeight);
    SparklineCanvas::paint(painter, spark, tile.spark, {tile.sparkMax, tile.color, false, false, 1.4});
}

void CoreTileGrid::paintDetailed(QPainter& painter, const QRectF& bounds, const Tile& tile) const
{
    const QFontMetricsF labelMetrics(detailedLabelFont());
    const QFontMetricsF valueMetrics(detailedValueFont());
    const QRectF inner = bounds.adjusted(detailedPadding, detailedPadding, -detailedPadding, -detailedPadding);
    const QRectF row(inner.left(), inner.top(), inner.width(), detailedHeaderHeight());

    const double valueWidth = valueMetrics.horizontalAdvance(tile.value) + 1;
    painter.setFont(detailedValueFont());
    painter.setPen(tile.color);
    painter.drawText(QRectF(row.right() - valueWidth, row.top(), valueWidth, row.height()),
                     Qt::AlignRight | Qt::AlignVCenter, tile.value);

    double x = row.left();
    const double labelRoom = std::max(row.width() - valueWidth - 5, 0.0);
    const double labelWidth = std::min(labelMetrics.horizontalAdvance(tile.label) + 1, labelRoom);
    painter.setFont(detailedLabelFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(x, row.top(), labelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(tile.label, Qt::ElideRight, labelWidth));
    x += labelWidth + 5;
    if (tile.badge && *tile.badge != CoreTier::standard) {
        const QSize badge = CoreTierBadge::badgeSize(*tile.badge, CoreTierBadge::Style::compact);
        if (x + badge.width() <= row.right() - valueWidth - 5)
            CoreTierBadge::paint(painter, QPointF(x, row.center().y() - badge.height() / 2.0), *tile.badge,
                                 CoreTierBadge::Style::compact);
    }
    const QRectF spark(inner.left(), row.bottom() + detailedSpacing, inner.width(), geometry_.sparkHeight);
    SparklineCanvas::paint(painter, spark, tile.spark, {tile.sparkMax, tile.color, true, true, 1.65});

    const QRectF track(inner.left(), spark.bottom() + detailedSpacing, inner.width(), barHeight);
    painter.fillPath(Glass::capsule(track), Theme::withOpacity(Theme::primaryLabel(), 0.08));
    const double share = std::clamp(std::isnan(tile.barFraction) ? 0.0 : tile.barFraction, 0.0, 1.0);
    if (share > 0) {
        const QRectF filled(track.left(), track.top(), track.width() * share, barHeight);
        QLinearGradient gradient(filled.topLeft(), filled.topRight());
        gradient.setColorAt(0, Theme::withOpacity(tile.color, 0.7));
        gradient.setColorAt(1, tile.color);
        painter.fillPath(Glass::capsule(filled), gradient);
    }
}

void CoreTileGrid::paintHeat(QPainter& painter, const QRectF& bounds, const Tile& tile) const
{
    const QFontMetricsF labelMetrics(labelFont());
    const QFontMetricsF valueMetrics(heatValueFont());
    const QFontMetricsF detailMetrics(heatDetailFont());
    const QRectF inner = bounds.adjusted(heatPaddingX, heatPaddingY, -heatPaddingX, -heatPaddingY);

    // Name and badge, centred together.
    const bool hasBadge = tile.badge && *tile.badge != CoreTier::standard;
    const QSize badge = hasBadge ? CoreTierBadge::badgeSize(*tile.badge, CoreTierBadge::Style::micro) : QSize();
    const double badgeRoom = hasBadge ? badge.width() + 4.0 : 0.0;
    const double labelWidth = std::min(labelMetrics.horizontalAdvance(tile.label) + 1,
                                       std::max(inner.width() - badgeRoom, 0.0));
    const double rowWidth = labelWidth + badgeRoom;
    double x = inner.left() + (inner.width() - rowWidth) / 2;
    const QRectF row(inner.left(), inner.top(), inner.width(), headerHeight());
    painter.setFont(labelFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(x, row.top(), labelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     labelMetrics.elidedText(tile.label, Qt::ElideRight, labelWidth));
    if (hasBadge)
        CoreTierBadge::paint(painter, QPointF(x + labelWidth + 4, row.center().y() - badge.height() / 2.0),
                             *tile.badge, CoreTierBadge::Style::micro);

    const QRectF value(inner.left(), row.bottom() + heatSpacing, inner.width(), valueMetrics.height());
    painter.setFont(heatValueFont());
    painter.setPen(tile.color);
    painter.drawText(value, Qt::AlignCenter, tile.value);

    const QRectF detail(inner.left(), value.bottom() + heatSpacing, inner.width(), detailMetrics.height());
    painter.setFont(heatDetailFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(detail, Qt::AlignCenter, detailMetrics.elidedText(tile.detail, Qt::ElideRight, detail.width()));
}

void CoreTileGrid::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton ? tileAt(event->position()) : std::nullopt;
    event->setAccepted(pressed_.has_value());
}

void CoreTileGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton || tileAt(event->position()) != pressed) {
        event->ignore();
        return;
    }
    emit tileClicked(tiles_[*pressed].coreId);
}

bool CoreTileGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto index = tileAt(help->pos());
        if (index && !tiles_[*index].tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), OutsideText::toolTip(tiles_[*index].tooltip), this,
                               tileRect(*index).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

}
