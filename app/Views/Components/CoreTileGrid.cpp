/*
 * Lays out, paints and hit-tests many core tiles inside a single widget. Everything positional
 * comes from TileFlow::compute and the tile height held in Caches: the size hints, the painting,
 * the partial updates and the mouse handling all go through them, so what is drawn and what is
 * clicked agree. Painting puts a cached background pixmap under each tile and then draws the texts
 * and sparkline for the grid's style on top. Caches is built on first use from the geometry and
 * the current fonts, and has to be dropped when either changes, because its heights and pixmaps
 * depend on both.
 */
#include "app/Views/Components/CoreTileGrid.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/RasterBands.hpp"
#include "app/Design/TextCache.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/CoreTierBadge.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"

#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

// Compact tiles. Caches adds the padding and spacing into the tile height and paintCompact lays
// out with the same values, so a change here moves both together.
constexpr double padding = 10;
constexpr double stackSpacing = 6;
constexpr double cornerRadius = 12;
// Chrome pixmaps are few (two layers per heat colour and size); past this the cache starts over.
constexpr int chromeCacheLimit = 64;

// Detailed tiles and heat cells.
constexpr double detailedPadding = 12;
// Counted twice in a detailed tile's height: once between header and sparkline, once between
// sparkline and load bar.
constexpr double detailedSpacing = 8;
constexpr double detailedRadius = 16;
constexpr double barHeight = 5;
constexpr double heatPaddingX = 8;
constexpr double heatPaddingY = 14;
constexpr double heatSpacing = 6;

// What tells one background pixmap from another while the geometry and fonts stay the same. Style,
// sparkline height and header height also shape the pixmap but are not in the key; they are
// covered by dropping the whole of Caches when they change. A new input to the drawing in chrome()
// needs a field here or the same treatment, or stale pixmaps will be reused.
struct ChromeKey {
    QSize size;
    QRgb color = 0;
    int layer = 0;
    bool dark = false;
    qreal ratio = 1;
    bool selected = false;
    int tintPermille = 0;

    bool operator==(const ChromeKey&) const = default;
};

// Has to cover no field that operator== ignores, since QHash needs equal keys to give equal
// hashes. QHash finds this overload by the key's namespace.
std::size_t qHash(const ChromeKey& key, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.size.width(), key.size.height(), key.color, key.layer, key.dark, key.ratio,
                      key.selected, key.tintPermille);
}

// Whether two tiles draw the same (the tooltip is not drawn).
bool drawsSame(const CoreTileGrid::Tile& a, const CoreTileGrid::Tile& b)
{
    // A field of Tile that affects painting must be compared here, or a change to it alone will
    // not repaint the tile. A NaN in the bar fraction or the sparkline is unequal even to itself,
    // so such a tile counts as changed at every call.
    return a.coreId == b.coreId && a.label == b.label && a.value == b.value && a.color == b.color &&
           a.tintOpacity == b.tintOpacity && a.badge == b.badge && a.sparkMax == b.sparkMax &&
           a.barFraction == b.barFraction && a.selected == b.selected && a.detail == b.detail && a.spark == b.spark;
}

}

struct CoreTileGrid::Caches {
    TextCache label{TextStyles::caption2(QFont::DemiBold)};
    TextCache value{TextStyles::caption(QFont::Bold)};
    TextCache detailedLabel{TextStyles::caption(QFont::DemiBold)};
    TextCache detailedValue{TextStyles::subheadline(QFont::Bold)};
    TextCache heatValue{TextStyles::system(17, QFont::Bold)};
    TextCache heatDetail{TextStyles::caption2()};
    double headerHeight = 0;
    double detailedHeaderHeight = 0;
    double tileHeight = 0;
    QHash<ChromeKey, QPixmap> chrome;

    // The header row is as tall as the tallest of label, figure and badge. The performance tier
    // can stand for the other drawn tiers because a badge's height depends on its style alone,
    // while the standard tier would give 0. The row is reserved whether or not a tile has a badge,
    // so all tiles share one height. With a compact header of 14 and a sparkline of 28 the tile is
    // 2 * 10 + 14 + 6 + 28 = 68 high.
    explicit Caches(const Geometry& geometry)
    {
        headerHeight = std::max({label.metrics().height(), value.metrics().height(),
                                 static_cast<double>(CoreTierBadge::badgeSize(CoreTier::performance,
                                                                              CoreTierBadge::Style::micro)
                                                         .height())});
        detailedHeaderHeight =
            std::max({detailedLabel.metrics().height(), detailedValue.metrics().height(),
                      static_cast<double>(
                          CoreTierBadge::badgeSize(CoreTier::performance, CoreTierBadge::Style::compact).height())});
        switch (geometry.style) {
        case Style::compact:
            tileHeight = std::ceil(2 * padding + headerHeight + stackSpacing + geometry.sparkHeight);
            break;
        case Style::detailed:
            tileHeight = std::ceil(2 * detailedPadding + detailedHeaderHeight + 2 * detailedSpacing +
                                   geometry.sparkHeight + barHeight);
            break;
        // A heat cell has no sparkline, so the geometry's spark height plays no part in its
        // height.
        case Style::heat:
            tileHeight = std::ceil(2 * heatPaddingY + headerHeight + heatValue.metrics().height() +
                                   heatDetail.metrics().height() + 2 * heatSpacing);
            break;
        }
    }
};

TileFlow TileFlow::compute(double width, double minimumWidth, double maximumWidth, double spacing)
{
    TileFlow flow;
    const double available = std::max(width, 0.0);
    // Each column but the last brings a gap, so adding one spacing to the width lets every column
    // count as minimum width plus spacing. With a minimum of 118, a maximum of 158 and a spacing
    // of 10, a width of 500 gives 510 / 128, so 3 columns; each could be 480 / 3 = 160 wide but
    // stops at 158, and the 6 left over make an inset of 3. A width below the minimum still gets
    // one column, with the tile shrunk to fit.
    flow.columns = std::max(1, static_cast<int>(std::floor((available + spacing) / (minimumWidth + spacing))));
    flow.tileWidth = std::min(maximumWidth, (available - (flow.columns - 1) * spacing) / flow.columns);
    flow.tileWidth = std::max(flow.tileWidth, 0.0);
    const double used = flow.columns * flow.tileWidth + (flow.columns - 1) * spacing;
    flow.leftInset = std::max((available - used) / 2, 0.0);
    return flow;
}

int TileFlow::rows(std::size_t tileCount) const
{
    // Division rounded up: 9 tiles in 4 columns give (9 + 3) / 4 = 3 rows, and no tiles give 0.
    // Columns must be at least 1, as compute makes sure.
    return static_cast<int>((tileCount + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
}

CoreTileGrid::CoreTileGrid(Geometry geometry, QWidget* parent)
    : QWidget(parent)
    , geometry_(geometry)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag layouts would not ask heightForWidth, and the height would not follow the
    // number of rows as the width changes.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

CoreTileGrid::~CoreTileGrid() = default;

CoreTileGrid::Caches& CoreTileGrid::caches() const
{
    // Built on first need rather than in the constructor, and again after a reset. A reference
    // from here dangles once caches_ is reset, so it should not be kept past the current call.
    if (!caches_)
        caches_ = std::make_unique<Caches>(geometry_);
    return *caches_;
}

void CoreTileGrid::setTiles(std::vector<Tile> tiles)
{
    // Another count can change the number of rows, so the layout has to ask for the height again.
    // With an equal count the size stays the same and only painting is at stake.
    if (tiles.size() != tiles_.size()) {
        tiles_ = std::move(tiles);
        updateGeometry();
        update();
        return;
    }
    // Only the tiles that look different are painted again; past a few, one update (the window paints
    // only what is on screen) is cheaper than a region of many rectangles.
    constexpr std::size_t separateUpdates = 16;
    std::vector<std::size_t> changed;
    // Old and new tiles are compared before the move below replaces the old ones. The loop stops
    // at the 17th difference, since one more than the limit is enough to decide on a full update.
    for (std::size_t i = 0; i < tiles.size() && changed.size() <= separateUpdates; ++i)
        if (!drawsSame(tiles[i], tiles_[i]))
            changed.push_back(i);
    tiles_ = std::move(tiles);
    if (changed.size() > separateUpdates) {
        update();
        return;
    }
    const TileFlow current = flow();
    for (const std::size_t index : changed)
        update(tileRect(index, current).toAlignedRect());
}

void CoreTileGrid::setTileGeometry(Geometry geometry)
{
    geometry_ = geometry;
    // Tile height and background pixmaps were made for the old geometry, and the pixmap key would
    // not notice the change.
    caches_.reset();
    updateGeometry();
    update();
}

double CoreTileGrid::tileHeight() const { return caches().tileHeight; }

int CoreTileGrid::heightForWidth(int width) const
{
    const TileFlow flow = TileFlow::compute(width, geometry_.minimumTileWidth, geometry_.maximumTileWidth,
                                            geometry_.spacing);
    const int rows = flow.rows(tiles_.size());
    // Also keeps the gap count below from becoming -1 for an empty grid.
    if (rows == 0)
        return 0;
    return static_cast<int>(std::ceil(rows * tileHeight() + (rows - 1) * geometry_.spacing));
}

QSize CoreTileGrid::sizeHint() const
{
    // Room for four tiles at their maximum width, 662 with the default geometry. The height is
    // that of the real flow at this width, which is driven by the minimum: 672 / 128 gives 5
    // columns there.
    const int width = static_cast<int>(4 * geometry_.maximumTileWidth + 3 * geometry_.spacing);
    return {width, heightForWidth(width)};
}

QSize CoreTileGrid::minimumSizeHint() const { return {static_cast<int>(geometry_.minimumTileWidth), 0}; }

TileFlow CoreTileGrid::flow() const
{
    return TileFlow::compute(width(), geometry_.minimumTileWidth, geometry_.maximumTileWidth, geometry_.spacing);
}

QRectF CoreTileGrid::tileRect(std::size_t index, const TileFlow& flow) const
{
    const auto columns = static_cast<std::size_t>(flow.columns);
    const double height = tileHeight();
    // Tiles fill row by row: with 4 columns, index 5 is in column 1 of row 1, both counted from 0.
    // The index is not checked here; the public overload does that.
    const double x = flow.leftInset + static_cast<double>(index % columns) * (flow.tileWidth + geometry_.spacing);
    const double y = static_cast<double>(index / columns) * (height + geometry_.spacing);
    return {x, y, flow.tileWidth, height};
}

QRectF CoreTileGrid::tileRect(std::size_t index) const
{
    if (index >= tiles_.size())
        return {};
    return tileRect(index, flow());
}

std::optional<std::size_t> CoreTileGrid::tileAt(const QPointF& point) const
{
    if (tiles_.empty())
        return std::nullopt;
    const TileFlow flow = this->flow();
    const double pitchX = flow.tileWidth + geometry_.spacing;
    const double pitchY = tileHeight() + geometry_.spacing;
    // Negative offsets are turned away before the casts below, as converting a negative double to
    // an unsigned type is undefined. The pitch check prevents a division by zero when both tile
    // width and spacing are 0.
    if (point.x() < flow.leftInset || point.y() < 0 || pitchX <= 0)
        return std::nullopt;
    const auto column = static_cast<std::size_t>((point.x() - flow.leftInset) / pitchX);
    const auto row = static_cast<std::size_t>(point.y() / pitchY);
    // Without this, a point right of the last column would be taken for a tile at the start of the
    // next row.
    if (column >= static_cast<std::size_t>(flow.columns))
        return std::nullopt;
    const std::size_t index = row * static_cast<std::size_t>(flow.columns) + column;
    // The division counts the gap after a tile as part of it, so the rectangle has the last word.
    // With an inset of 3, tiles 158 wide and a spacing of 10, x = 165 gives column 0, but that
    // tile ends at 161 and nothing is hit.
    if (index >= tiles_.size() || !tileRect(index, flow).contains(point))
        return std::nullopt;
    return index;
}

QPixmap CoreTileGrid::chrome(const QSizeF& size, const QColor& color, bool selected, ChromeLayer layer, double tintOpacity)
{
    Caches& cached = caches();
    const bool dark = Theme::isDarkScheme();
    const qreal ratio = devicePixelRatioF();
    // Rounded to thousandths so that nearly equal opacities share a pixmap: 0.02 and 0.0204 both
    // become 20. The other layers ignore the opacity and use 0, which avoids storing copies that
    // look the same.
    const int tintPermille =
        layer == ChromeLayer::tintedGlass ? static_cast<int>(std::lround(std::clamp(tintOpacity, 0.0, 1.0) * 1000)) : 0;
    // The size is kept in hundredths of a pixel because tile widths are fractional, and 120.5 must
    // not share a pixmap with 120.75. The tint layer looks the same selected or not, so its key
    // leaves the selection out.
    const ChromeKey key{(size * 100).toSize(), color.rgba(), static_cast<int>(layer), dark, ratio,
                        layer != ChromeLayer::tint && selected, tintPermille};
    const auto found = cached.chrome.constFind(key);
    if (found != cached.chrome.constEnd())
        return *found;
    if (cached.chrome.size() >= chromeCacheLimit)
        cached.chrome.clear();
    if (layer == ChromeLayer::tintedGlass) {
        // The two layers as the paint would lay them, once.
        const QPixmap tint = chrome(size, color, selected, ChromeLayer::tint);
        const QPixmap glass = chrome(size, color, selected, ChromeLayer::glass);
        QPixmap pixmap((size * ratio).toSize());
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The rounded opacity, not the argument, so the pixmap depends on nothing beyond its key.
        painter.setOpacity(tintPermille / 1000.0);
        painter.drawPixmap(0, 0, tint);
        painter.setOpacity(1);
        painter.drawPixmap(0, 0, glass);
        painter.end();
        // The two calls above may have added entries of their own, so the limit is checked again
        // before this one goes in.
        if (cached.chrome.size() >= chromeCacheLimit)
            cached.chrome.clear();
        return *cached.chrome.insert(key, pixmap);
    }
    // Allocated in device pixels but painted in logical ones through the ratio: a tile 120.5 wide
    // at ratio 2 gets 241 pixels, and the drawing below still uses 120.5.
    QPixmap pixmap((size * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    const double radius = geometry_.style == Style::compact ? cornerRadius : detailedRadius;
    const QPainterPath shape = Glass::roundedRect(bounds, radius);
    if (layer == ChromeLayer::tint) {
        // Opaque: the tile's tint is this layer drawn at the tint's opacity.
        painter.fillPath(shape, color);
        painter.end();
        return *cached.chrome.insert(key, pixmap);
    }
    Glass::paintMaterial(painter, shape);
    switch (geometry_.style) {
    case Style::compact:
        Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(Theme::primaryLabel(), 0.09), 0.8);
        break;
    case Style::detailed: {
        if (selected)
            Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(color, 0.8), 1.5);
        else
            Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(Theme::primaryLabel(), 0.1), 0.8);
        // What every tile of this size draws the same: the sparkline's guides and the load bar's track.
        const QRectF inner = bounds.adjusted(detailedPadding, detailedPadding, -detailedPadding, -detailedPadding);
        // The same sums as in paintDetailed, taken from the tile's own corner instead of its place
        // in the widget. The two must change together, or the sparkline and the bar will no longer
        // lie on their guides and track.
        const QRectF spark(inner.left(), inner.top() + cached.detailedHeaderHeight + detailedSpacing, inner.width(),
                           geometry_.sparkHeight);
        SparklineCanvas::paintGrid(painter, spark);
        const QRectF track(inner.left(), spark.bottom() + detailedSpacing, inner.width(), barHeight);
        painter.fillPath(Glass::capsule(track), Theme::withOpacity(Theme::primaryLabel(), 0.08));
        break;
    }
    case Style::heat:
        Glass::strokeInside(painter, bounds, radius, Theme::withOpacity(color, 0.25), 0.9);
        break;
    }
    painter.end();
    return *cached.chrome.insert(key, pixmap);
}

void CoreTileGrid::paintEvent(QPaintEvent* event)
{
    if (tiles_.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    const TileFlow flow = this->flow();
    // Only the rows the paint region crosses.
    const double pitchY = tileHeight() + geometry_.spacing;
    const auto columns = static_cast<std::size_t>(flow.columns);
    const auto firstRow = static_cast<std::size_t>(std::max(0.0, std::floor(dirty.top() / pitchY)));
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1 for its lower
    // edge. An edge right on a row's start includes that row too; the region test in the loop then
    // skips its tiles if nothing of them is dirty.
    const auto lastRow = static_cast<std::size_t>(std::max(0.0, std::floor((dirty.bottom() + 1) / pitchY)));
    const std::size_t end = std::min(tiles_.size(), (lastRow + 1) * columns);
    for (std::size_t i = firstRow * columns; i < end; ++i) {
        const QRectF bounds = tileRect(i, flow);
        if (!event->region().intersects(bounds.toAlignedRect()))
            continue;
        const Tile& tile = tiles_[i];
        // The tint under the glass, kept as pixmaps per colour: a heat cell's tint follows its load, so
        // its two layers are kept apart; other tiles' few tints are kept laid together.
        if (geometry_.style == Style::heat) {
            // The opacity applies to the tint alone and must be back at 1 before the glass and the
            // texts are drawn.
            painter.setOpacity(std::clamp(tile.tintOpacity, 0.0, 1.0));
            RasterBands::drawPixmap(painter, bounds.topLeft(), chrome(bounds.size(), tile.color, tile.selected, ChromeLayer::tint));
            painter.setOpacity(1);
            RasterBands::drawPixmap(painter, bounds.topLeft(), chrome(bounds.size(), tile.color, tile.selected, ChromeLayer::glass));
        } else {
            RasterBands::drawPixmap(painter, bounds.topLeft(),
                                    chrome(bounds.size(), tile.color, tile.selected, ChromeLayer::tintedGlass, tile.tintOpacity));
        }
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
    Caches& cached = caches();
    const QRectF inner = bounds.adjusted(padding, padding, -padding, -padding);
    const QRectF row(inner.left(), inner.top(), inner.width(), cached.headerHeight);

    // The figure takes its full width first and the label and badge share what is left. In a row
    // 98 wide with a figure 30 wide, valueWidth is 31 and the label may use up to 65; a label 30
    // wide takes 31, the badge would start at 35, and it is drawn if it is at most 30 wide.
    const double valueWidth = cached.value.advance(tile.value) + 1;
    painter.setPen(tile.color);
    cached.value.draw(painter, row, Qt::AlignRight, tile.value);

    double x = row.left();
    const double labelRoom = std::max(row.width() - valueWidth - 2, 0.0);
    const double labelWidth = std::min(cached.label.advance(tile.label) + 1, labelRoom);
    painter.setPen(Theme::secondaryLabel());
    cached.label.drawElided(painter, QRectF(x, row.top(), labelWidth, row.height()), Qt::AlignLeft, tile.label);
    x += labelWidth + 4;
    if (tile.badge && *tile.badge != CoreTier::standard) {
        const QSize badge = CoreTierBadge::badgeSize(*tile.badge, CoreTierBadge::Style::micro);
        // A badge that would run into the figure is left out whole, not clipped.
        if (x + badge.width() <= row.right() - valueWidth - 2)
            CoreTierBadge::paint(painter, QPointF(x, row.center().y() - badge.height() / 2.0), *tile.badge,
                                 CoreTierBadge::Style::micro);
    }
    const QRectF spark(inner.left(), row.bottom() + stackSpacing, inner.width(), geometry_.sparkHeight);
    SparklineCanvas::paint(painter, spark, tile.spark, {tile.sparkMax, tile.color, false, false, 1.4});
}

void CoreTileGrid::paintDetailed(QPainter& painter, const QRectF& bounds, const Tile& tile) const
{
    Caches& cached = caches();
    const QRectF inner = bounds.adjusted(detailedPadding, detailedPadding, -detailedPadding, -detailedPadding);
    const QRectF row(inner.left(), inner.top(), inner.width(), cached.detailedHeaderHeight);

    const double valueWidth = cached.detailedValue.advance(tile.value) + 1;
    painter.setPen(tile.color);
    cached.detailedValue.draw(painter, row, Qt::AlignRight, tile.value);

    double x = row.left();
    // The same sharing as in paintCompact, with gaps of 5 and the larger compact badge.
    const double labelRoom = std::max(row.width() - valueWidth - 5, 0.0);
    const double labelWidth = std::min(cached.detailedLabel.advance(tile.label) + 1, labelRoom);
    painter.setPen(Theme::secondaryLabel());
    cached.detailedLabel.drawElided(painter, QRectF(x, row.top(), labelWidth, row.height()), Qt::AlignLeft,
                                    tile.label);
    x += labelWidth + 5;
    if (tile.badge && *tile.badge != CoreTier::standard) {
        const QSize badge = CoreTierBadge::badgeSize(*tile.badge, CoreTierBadge::Style::compact);
        if (x + badge.width() <= row.right() - valueWidth - 5)
            CoreTierBadge::paint(painter, QPointF(x, row.center().y() - badge.height() / 2.0), *tile.badge,
                                 CoreTierBadge::Style::compact);
    }
    // The guides and the bar's track are in the chrome.
    const QRectF spark(inner.left(), row.bottom() + detailedSpacing, inner.width(), geometry_.sparkHeight);
    SparklineCanvas::paint(painter, spark, tile.spark, {tile.sparkMax, tile.color, false, true, 1.65});

    const QRectF track(inner.left(), spark.bottom() + detailedSpacing, inner.width(), barHeight);
    // NaN is replaced first because clamp would let it through: its comparisons with NaN are all
    // false. A share of 0 draws nothing, and 0.4 on a track 134 wide fills 53.6.
    const double share = std::clamp(std::isnan(tile.barFraction) ? 0.0 : tile.barFraction, 0.0, 1.0);
    if (share > 0) {
        const QRectF filled(track.left(), track.top(), track.width() * share, barHeight);
        // The gradient runs over the filled part and not the whole track, so the bar's end has the
        // full colour at any load.
        QLinearGradient gradient(filled.topLeft(), filled.topRight());
        gradient.setColorAt(0, Theme::withOpacity(tile.color, 0.7));
        gradient.setColorAt(1, tile.color);
        painter.fillPath(Glass::capsule(filled), gradient);
    }
}

void CoreTileGrid::paintHeat(QPainter& painter, const QRectF& bounds, const Tile& tile) const
{
    Caches& cached = caches();
    const QRectF inner = bounds.adjusted(heatPaddingX, heatPaddingY, -heatPaddingX, -heatPaddingY);

    // Name and badge, centred together.
    const bool hasBadge = tile.badge && *tile.badge != CoreTier::standard;
    const QSize badge = hasBadge ? CoreTierBadge::badgeSize(*tile.badge, CoreTierBadge::Style::micro) : QSize();
    const double badgeRoom = hasBadge ? badge.width() + 4.0 : 0.0;
    // Unlike in the other styles the badge keeps its room and the label gives way. In an inner
    // width of 102, a label 40 wide takes 41 and a badge 15 wide takes 19, so the pair is 60 wide
    // and starts 21 from the left.
    const double labelWidth =
        std::min(cached.label.advance(tile.label) + 1, std::max(inner.width() - badgeRoom, 0.0));
    const double rowWidth = labelWidth + badgeRoom;
    const double x = inner.left() + (inner.width() - rowWidth) / 2;
    const QRectF row(inner.left(), inner.top(), inner.width(), cached.headerHeight);
    painter.setPen(Theme::secondaryLabel());
    cached.label.drawElided(painter, QRectF(x, row.top(), labelWidth, row.height()), Qt::AlignLeft, tile.label);
    if (hasBadge)
        CoreTierBadge::paint(painter, QPointF(x + labelWidth + 4, row.center().y() - badge.height() / 2.0),
                             *tile.badge, CoreTierBadge::Style::micro);

    const QRectF value(inner.left(), row.bottom() + heatSpacing, inner.width(), cached.heatValue.metrics().height());
    painter.setPen(tile.color);
    cached.heatValue.draw(painter, value, Qt::AlignHCenter, tile.value);

    const QRectF detail(inner.left(), value.bottom() + heatSpacing, inner.width(),
                        cached.heatDetail.metrics().height());
    painter.setPen(Theme::secondaryLabel());
    cached.heatDetail.drawElided(painter, detail, Qt::AlignHCenter, tile.detail);
}

void CoreTileGrid::mousePressEvent(QMouseEvent* event)
{
    // A press that hits no tile, or comes from another button, is ignored so that Qt offers it to
    // the parent widget.
    pressed_ = event->button() == Qt::LeftButton ? tileAt(event->position()) : std::nullopt;
    event->setAccepted(pressed_.has_value());
}

void CoreTileGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Any release ends the press, so a later one cannot click a tile that was not pressed again.
    // The click counts only if the release lands on the pressed index, and as tileAt returns
    // indexes within the current tiles, the lookup below stays in range even if setTiles shortened
    // the list in between.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton || tileAt(event->position()) != pressed) {
        event->ignore();
        return;
    }
    emit tileClicked(tiles_[*pressed].coreId);
}

bool CoreTileGrid::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto index = tileAt(help->pos());
        // The tile's rectangle makes Qt hide the tip once the cursor leaves that tile. Over a gap
        // or a tile without a tip, one still showing from a neighbour is taken down.
        if (index && !tiles_[*index].tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), OutsideText::toolTip(tiles_[*index].tooltip), this,
                               tileRect(*index).toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        // The tile styles read the application's font.
        caches_.reset();
        updateGeometry();
        update();
        // Goes on to QWidget::event, which does its own handling of the change.
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

}
