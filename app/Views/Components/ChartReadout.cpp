/*
 * Paints a chart header's readout and a statistics tile directly, without child labels. Their
 * setters ignore unchanged input, so callers may pass the same figures on every update without
 * causing repaints. A readout's texts decide its size, so each change passes through changed(),
 * which refits the widget before asking for layout and paint. A tile instead keeps the height set
 * at construction and elides its texts to the width it is given, so new texts need only a repaint.
 * Its background goes through a cached surface, while the texts are drawn on each paint.
 */
#include "app/Views/Components/ChartReadout.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

QFont pillFont() { return TextStyles::caption(QFont::DemiBold); }
QFont legendFont() { return TextStyles::caption(); }
constexpr double padX = 10;
constexpr double padY = 4;
constexpr double dotSide = 8;

QFont tileTitleFont() { return TextStyles::caption2(); }
QFont tileValueFont(bool accented) { return TextStyles::subheadline(accented ? QFont::Bold : QFont::DemiBold); }
constexpr double tilePad = 10;

}

ChartReadout::ChartReadout(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChartReadout::setPill(const QString& text, const QColor& color)
{
    if (text == pill_ && color == pillColor_)
        return;
    pill_ = text;
    pillColor_ = color;
    changed();
}

void ChartReadout::setLegend(const QString& text, const QColor& dot)
{
    if (text == legend_ && dot == dot_)
        return;
    legend_ = text;
    dot_ = dot;
    changed();
}

// Both setters store their values before calling this, because the name and sizeHint() are read
// from the members. The accessible name follows what is visible, so a pill hides the legend from
// it too.
void ChartReadout::changed()
{
    setAccessibleName(showsPill() ? pill_ : legend_);
    // The fixed size replaces both the minimum and the maximum, so the layout cannot stretch the
    // capsule beyond its text.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize ChartReadout::sizeHint() const
{
    // The pill font sets the height in all three states, so swapping pill, legend and nothing
    // changes the width alone and the header row does not jump.
    const double height = std::ceil(QFontMetricsF(pillFont()).height() + 2 * padY);
    // Widths round up so that the text is not clipped: an advance of 41.3 plus 20 of padding gives
    // 62.
    if (showsPill())
        return {static_cast<int>(std::ceil(QFontMetricsF(pillFont()).horizontalAdvance(pill_) + 2 * padX)),
                static_cast<int>(height)};
    if (legend_.isEmpty())
        return {0, static_cast<int>(height)};
    return {static_cast<int>(std::ceil(dotSide + 6 + QFontMetricsF(legendFont()).horizontalAdvance(legend_))),
            static_cast<int>(height)};
}

void ChartReadout::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (showsPill()) {
        Glass::paintGlass(painter, Glass::capsule(bounds), Theme::primaryLabel(), 0);
        painter.setFont(pillFont());
        painter.setPen(pillColor_);
        painter.drawText(bounds, Qt::AlignCenter, pill_);
        return;
    }
    if (legend_.isEmpty())
        return;
    painter.setBrush(dot_);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(0, bounds.center().y() - dotSide / 2, dotSide, dotSide));
    painter.setFont(legendFont());
    painter.setPen(Theme::secondaryLabel());
    // The text starts 14 in, the dot's 8 plus a gap of 6. sizeHint() adds the same 14, so changing
    // the gap in one place alone would cut the legend or leave a space after it.
    painter.drawText(QRectF(dotSide + 6, 0, bounds.width() - dotSide - 6, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     legend_);
}

StatTileView::StatTileView(std::optional<QColor> accent, QWidget* parent)
    : QWidget(parent)
    , accent_(std::move(accent))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on the fonts and on whether there is an accent, not on the texts, so
    // setTexts() never has to resize the tile.
    setFixedHeight(sizeHint().height());
}

void StatTileView::setTexts(const QString& title, const QString& value)
{
    if (title == title_ && value == value_)
        return;
    title_ = title;
    value_ = value;
    setAccessibleName(title_);
    setAccessibleDescription(value_);
    update();
}

void StatTileView::setAccent(const QColor& accent)
{
    if (accent_ == accent)
        return;
    accent_ = accent;
    update();
}

QSize StatTileView::sizeHint() const
{
    // paintEvent() repeats this gap when it places the value; the two must agree for the value's
    // row to end at the bottom padding.
    const double spacing = accent_ ? 4 : 3;
    return {140, static_cast<int>(std::ceil(QFontMetricsF(tileTitleFont()).height() + spacing +
                                            QFontMetricsF(tileValueFont(accent_.has_value())).height() + 2 * tilePad))};
}

// The small minimum width lets a layout squeeze tiles below their preferred 140, where the texts
// are elided. The height does not give way.
QSize StatTileView::minimumSizeHint() const { return {10, sizeHint().height()}; }

void StatTileView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    // The key covers what the drawing below reads: the accent and the primary label colour. The
    // presence of an accent is hashed separately because a default QColor has the rgba of opaque
    // black, which a black accent would share.
    const std::size_t key = qHashMulti(0, accent_.has_value(), accent_.value_or(QColor()).rgba(), Theme::primaryLabel().rgba());
    chrome_.paint(painter, bounds, key, [&](QPainter& canvas, const QRectF& surface) {
        canvas.setRenderHint(QPainter::Antialiasing);
        if (accent_) {
            canvas.fillPath(Glass::roundedRect(surface, 12), Theme::withOpacity(*accent_, 0.07));
            Glass::strokeInside(canvas, surface, 12, Theme::withOpacity(*accent_, 0.16), 0.8);
        } else {
            canvas.fillPath(Glass::roundedRect(surface, 12), Theme::withOpacity(Theme::primaryLabel(), 0.04));
        }
    });
    painter.setRenderHint(QPainter::Antialiasing);
    // Clamped because a tile narrower than its padding would give a negative width: 140 leaves
    // 120, while 15 leaves 0.
    const double room = std::max(bounds.width() - 2 * tilePad, 0.0);
    const QFontMetricsF titleMetrics(tileTitleFont());
    painter.setFont(tileTitleFont());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(tilePad, tilePad, room, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title_, Qt::ElideRight, room));
    QFont valueFont = tileValueFont(accent_.has_value());
    QFontMetricsF valueMetrics(valueFont);
    const double top = tilePad + titleMetrics.height() + (accent_ ? 4 : 3);
    // Taken before any shrinking, so a smaller value stays centred in the same row and keeps its
    // place beside neighbouring tiles.
    const double height = valueMetrics.height();
    if (accent_ && valueMetrics.horizontalAdvance(value_) > room) {
        // Shrinks down to 0.85 of its size before it is cut.
        const double scale = std::max(0.85, room / std::max(valueMetrics.horizontalAdvance(value_), 1.0));
        // A value 100 wide in a room of 90 scales by 0.9, so a 15 px font becomes 13 px. Rounding
        // down favours fitting, and the floor of 1 is there because Qt rejects a pixel size of 0.
        valueFont.setPixelSize(std::max(1, static_cast<int>(std::floor(valueFont.pixelSize() * scale))));
        valueMetrics = QFontMetricsF(valueFont);
    }
    painter.setFont(valueFont);
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(tilePad, top, room, height), Qt::AlignLeft | Qt::AlignVCenter,
                     valueMetrics.elidedText(value_, Qt::ElideRight, room));
}

}
