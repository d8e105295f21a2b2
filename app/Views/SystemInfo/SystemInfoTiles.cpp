/*
 * Paints the small widgets the information cards are made of: value tiles and their grid, chips, a
 * fill bar, dividers and labels. The setters for texts, colours and fills compare the new state
 * with the old and ask for a repaint only on a change, so a card may pass the same data at every
 * refresh. Painting then works from the stored state and the current width, shrinking or eliding
 * text that doesn't fit.
 */
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr double tilePadding = 10;
// This gap also keeps the title and value rectangles apart once they are rounded outwards to whole
// pixels, so a repaint of the value alone doesn't touch the title.
constexpr double tileLineSpacing = 3;

QFont tileTitleFont() { return TextStyles::caption2(); }
QFont tileValueFont() { return TextStyles::subheadline(QFont::DemiBold); }

// Rounding up keeps a size hint from cutting off part of a pixel of text: 17.2 becomes 18.
int ceilInt(double value) { return static_cast<int>(std::ceil(value)); }

}

SpecTile::SpecTile(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpecTile::setTile(const SystemInfoModel::Tile& tile)
{
    if (tile == tile_)
        return;
    // Compared before tile_ is overwritten; afterwards the titles would match every time and a new
    // title would not be drawn.
    const bool sameTitle = tile.title == tile_.title;
    tile_ = tile;
    setAccessibleName(tile_.title);
    setAccessibleDescription(tile_.value);
    // A value that follows the clock (the uptime) changes every second: its line alone is drawn again.
    if (sameTitle)
        update(valueRect().toAlignedRect());
    else
        update();
}

QRectF SpecTile::titleRect() const
{
    return QRectF(tilePadding, tilePadding, width() - 2 * tilePadding, QFontMetricsF(tileTitleFont()).height());
}

QRectF SpecTile::valueRect() const
{
    const double top = tilePadding + QFontMetricsF(tileTitleFont()).height() + tileLineSpacing;
    return QRectF(tilePadding, top, width() - 2 * tilePadding, QFontMetricsF(tileValueFont()).height());
}

QSize SpecTile::sizeHint() const
{
    // With a title 13 high and a value 17 high this is 13 + 3 + 17 + 20 = 53, which matches where
    // titleRect and valueRect place the lines.
    const double height = QFontMetricsF(tileTitleFont()).height() + tileLineSpacing +
                          QFontMetricsF(tileValueFont()).height() + 2 * tilePadding;
    return {140, ceilInt(height)};
}

// The small minimum width lets a layout squeeze the tile, and the value then shrinks or is elided.
QSize SpecTile::minimumSizeHint() const { return {10, sizeHint().height()}; }

QFont SpecTile::shownValueFont() const
{
    QFont font = tileValueFont();
    const double room = width() - 2 * tilePadding;
    if (QFontMetricsF(font).horizontalAdvance(tile_.value) <= room)
        return font;
    // Shrinks as far as 85 % before the text is elided.
    const double full = font.pixelSize();
    // Needs a font sized in pixels, as pixelSize() gives -1 for one sized in points. Below a width
    // of 20 the room is negative and even an empty value gets here, so the 1.0 prevents a division
    // by zero.
    const double needed = full * room / std::max(QFontMetricsF(font).horizontalAdvance(tile_.value), 1.0);
    // For a 13 pixel font the lower bound is ceil(11.05) = 12. A text 104 wide in a room of 100
    // needs 12.5 and gets 12; one 130 wide needs 10, still gets 12 and is elided.
    font.setPixelSize(std::max(static_cast<int>(std::max(std::floor(needed), std::ceil(full * 0.85))), 1));
    return font;
}

QString SpecTile::shownValue() const
{
    return QFontMetricsF(shownValueFont()).elidedText(tile_.value, Qt::ElideRight, width() - 2 * tilePadding);
}

void SpecTile::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The background is filled on each paint, but Qt clips to the dirty region, so a title outside
    // that region keeps its pixels and can be skipped below.
    Glass::fillCachedRoundedRect(painter, QRectF(rect()), 12, Theme::withOpacity(Theme::primaryLabel(), 0.04));
    const QRegion& dirty = event->region();
    const QRectF title = titleRect();
    if (dirty.intersects(title.toAlignedRect())) {
        painter.setPen(Theme::secondaryLabel());
        titleText_.drawElided(painter, title, Qt::AlignLeft, tile_.title);
    }
    const QRectF value = valueRect();
    if (!dirty.intersects(value.toAlignedRect()))
        return;
    // A value that fits at its full size, as most do, is drawn word by word: the uptime moves every
    // second and only its new words are laid out.
    if (valueText_.wordsAdvance(tile_.value) <= value.width()) {
        painter.setPen(Theme::primaryLabel());
        valueText_.drawWords(painter, value, Qt::AlignLeft, tile_.value);
        return;
    }
    // A longer one is fitted to the width once per text and width, and laid out once.
    if (tile_.value != shownFor_ || width() != shownAtWidth_) {
        shownFor_ = tile_.value;
        shownAtWidth_ = width();
        const QFont font = shownValueFont();
        shownValueText_.setText(QFontMetricsF(font).elidedText(tile_.value, Qt::ElideRight, value.width()));
        shownValueText_.setTextFormat(Qt::PlainText);
        // The layout is prepared for this font, so the same font is kept and set on the painter
        // below; another one would force a new layout.
        shownValueText_.prepare(QTransform(), font);
        shownValueFontUsed_ = font;
    }
    painter.setFont(shownValueFontUsed_);
    // The pen is set at each paint and is not part of the kept layout, so a change of colour needs
    // no new fitting.
    painter.setPen(Theme::primaryLabel());
    // A shrunken font is centred in the full-size line: 15 high in a line of 17 starts 1 lower.
    const double textHeight = QFontMetricsF(shownValueFontUsed_).height();
    painter.drawStaticText(QPointF(value.left(), value.top() + (value.height() - textHeight) / 2), shownValueText_);
}

SpecTileGrid::SpecTileGrid(int columns, QWidget* parent)
    : QWidget(parent)
    , columns_(columns)
{
    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
    // Equal stretch shares the width evenly among the columns, including those with no tile yet.
    for (int column = 0; column < columns_; ++column)
        grid_->setColumnStretch(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpecTileGrid::setTiles(const std::vector<SystemInfoModel::Tile>& tiles)
{
    // Tiles are removed from the end so that the others keep their cells. Deleting the widget also
    // takes it out of the layout.
    while (tiles_.size() > tiles.size()) {
        delete tiles_.back();
        tiles_.pop_back();
    }
    while (tiles_.size() < tiles.size()) {
        auto* tile = new SpecTile(this);
        // The size before the push is the new tile's index: with 3 columns the fifth tile has
        // index 4 and goes to row 1, column 1. columns_ must not be zero.
        const int index = static_cast<int>(tiles_.size());
        grid_->addWidget(tile, index / columns_, index % columns_);
        tiles_.push_back(tile);
    }
    // Both lists now have the same length. Tiles are matched by position, so one may take on
    // another title.
    for (std::size_t i = 0; i < tiles.size(); ++i)
        tiles_[i]->setTile(tiles[i]);
}

CapsuleChip::CapsuleChip(QFont font, double paddingX, double paddingY, QWidget* parent)
    : QWidget(parent)
    , font_(std::move(font))
    , paddingX_(paddingX)
    , paddingY_(paddingY)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleChip::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    // The size policy is fixed and the hint depends on the text, so the layout has to ask for the
    // size again.
    updateGeometry();
    update();
}

void CapsuleChip::setColours(const QColor& fill, const QColor& text)
{
    if (fill == fill_ && text == textColour_)
        return;
    fill_ = fill;
    textColour_ = text;
    update();
}

QSize CapsuleChip::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    return {ceilInt(metrics.horizontalAdvance(text_) + 2 * paddingX_), ceilInt(metrics.height() + 2 * paddingY_)};
}

void CapsuleChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawPath(Glass::capsule(QRectF(rect())));
    painter.setFont(font_);
    painter.setPen(textColour_);
    // Only the horizontal padding is taken off here; the vertical padding counts in sizeHint
    // alone, as the text is centred.
    const QRectF inner = QRectF(rect()).adjusted(paddingX_, 0, -paddingX_, 0);
    painter.drawText(inner, Qt::AlignCenter, QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, inner.width()));
}

CapsuleBar::CapsuleBar(int height, QColor accent, QWidget* parent)
    : QWidget(parent)
    , accent_(std::move(accent))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CapsuleBar::setFill(std::function<double(double)> widthFor)
{
    // Set again with every refresh of its card: repainted only when the fill moved.
    const bool had = static_cast<bool>(widthFor_);
    // Measured before the old function is replaced, at the same track width. A first function is
    // painted even if it gives 0, the width reported without one.
    const double before = fillWidth();
    widthFor_ = std::move(widthFor);
    if (!had || fillWidth() != before)
        update();
}

void CapsuleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::withOpacity(Theme::primaryLabel(), 0.08));
    painter.drawPath(Glass::capsule(QRectF(rect())));
    // The function may return more than the track or less than nothing, so its result is held
    // between 0 and the width.
    const double fill = std::clamp(fillWidth(), 0.0, static_cast<double>(width()));
    if (fill <= 0)
        return;
    // The gradient spans the whole track, not the fill: a fill of 50 in a track of 200 ends at
    // opacity 0.8125, and only a full bar reaches the plain accent.
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, Theme::withOpacity(accent_, 0.75));
    gradient.setColorAt(1, accent_);
    painter.setBrush(gradient);
    painter.drawPath(Glass::capsule(QRectF(0, 0, fill, height())));
}

PlainDivider::PlainDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PlainDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::withOpacity(Theme::secondaryLabel(), 0.25));
}

StyledLabel::StyledLabel(QFont font, Role role, QWidget* parent)
    : QWidget(parent)
    , font_(std::move(font))
    , role_(role)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StyledLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void StyledLabel::setAccent(const QColor& colour)
{
    if (colour == accent_)
        return;
    accent_ = colour;
    update();
}

// Asks for no repaint, so the new alignment shows at the next paint.
void StyledLabel::setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }

QSize StyledLabel::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    return {ceilInt(metrics.horizontalAdvance(text_)), ceilInt(metrics.height())};
}

QSize StyledLabel::minimumSizeHint() const { return {10, sizeHint().height()}; }

void StyledLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font_);
    // Colours are looked up at each paint rather than stored, which lets the label follow the
    // scheme. accent_ counts only for the accent role.
    painter.setPen(role_ == Role::primary ? Theme::primaryLabel()
                   : role_ == Role::secondary ? Theme::secondaryLabel()
                                              : accent_);
    painter.drawText(QRectF(rect()), alignment_, QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width()));
}

}
