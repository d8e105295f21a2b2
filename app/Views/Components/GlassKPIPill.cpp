/*
 * Lays out and paints a card with an icon tile, three lines of text and an optional sparkline, and
 * runs an action when clicked. The geometry methods share the constants below, and paintEvent
 * takes its rectangles from them, so sizes and drawing agree. The background and icon go through
 * the keyed chrome_ surface, while the texts and the sparkline are drawn on each paint. The mouse
 * and hover handlers change two flags that paintEvent turns into the glass state.
 */
#include "app/Views/Components/GlassKPIPill.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr double paddingX = 14;
constexpr double paddingY = 11;
constexpr double iconSize = 40;
constexpr double stackSpacing = 12;
constexpr double spacerMinimum = 4;
constexpr QSizeF sparklineSize(64, 34);
constexpr double cornerRadius = 18;

QFont titleFont() { return TextStyles::caption(QFont::Medium); }
QFont valueFont() { return TextStyles::title3(QFont::Bold); }
QFont subtitleFont() { return TextStyles::caption2(); }

// The two 2 px gaps must equal the spacing paintEvent passes after the title and the value, or the
// block would no longer be centred.
double textBlockHeight()
{
    return QFontMetricsF(titleFont()).height() + 2 + QFontMetricsF(valueFont()).height() + 2 +
           QFontMetricsF(subtitleFont()).height();
}

}

GlassKPIPill::GlassKPIPill(Content content, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , content_(std::move(content))
    , action_(std::move(action))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover, isInteractive());
    if (isInteractive())
        setCursor(Qt::PointingHandCursor);
}

void GlassKPIPill::setContent(Content content)
{
    // Has to be read before content_ is replaced, since it describes the old content.
    const bool hadSparkline = showsSparkline();
    content_ = std::move(content);
    // Only the sparkline changes the height: new figures alone lay nothing out again.
    if (showsSparkline() != hadSparkline)
        updateGeometry();
    update();
}

QSize GlassKPIPill::sizeHint() const
{
    // The tallest of the three parts decides the height: a text block of 52 px beats the 40 px
    // icon and gives 52 + 22 = 74.
    const double inner = std::max({iconSize, textBlockHeight(), showsSparkline() ? sparklineSize.height() : 0.0});
    return {240, static_cast<int>(std::ceil(inner + 2 * paddingY))};
}

// The narrowest pill keeps the icon and its padding, 2 * 14 + 40 = 68 px, and leaves no width for
// text.
QSize GlassKPIPill::minimumSizeHint() const { return {static_cast<int>(2 * paddingX + iconSize), sizeHint().height()}; }

QRectF GlassKPIPill::iconTileRect() const
{
    return {paddingX, (height() - iconSize) / 2, iconSize, iconSize};
}

// The width at which the longest of the three texts fits without a sparkline. For a 100 px text it
// is 14 + 40 + 12 + 100 + 14 = 180, plus one pixel of slack against rounding.
int GlassKPIPill::wholeTextWidth() const
{
    const double text = std::max({QFontMetricsF(titleFont()).horizontalAdvance(content_.title),
                                  QFontMetricsF(valueFont()).horizontalAdvance(content_.value),
                                  QFontMetricsF(subtitleFont()).horizontalAdvance(content_.subtitle)});
    return static_cast<int>(std::ceil(paddingX + iconSize + stackSpacing + text + paddingX)) + 1;
}

// Gives the texts precedence: the sparkline is dropped as soon as one of them would have to be
// elided beside it. At a width of 240 the room is 240 - 106 - 66 = 68 px, where 106 is the
// sparkline with its padding and gaps and 66 is where the text starts. paintEvent arrives at the
// same 68 px from sparklineRect, so both sums have to stay equal.
bool GlassKPIPill::drawsSparkline() const
{
    if (!showsSparkline())
        return false;
    const double room = width() - paddingX - sparklineSize.width() - stackSpacing - spacerMinimum - stackSpacing -
                        (paddingX + iconSize + stackSpacing);
    return QFontMetricsF(titleFont()).horizontalAdvance(content_.title) <= room &&
           QFontMetricsF(valueFont()).horizontalAdvance(content_.value) <= room &&
           QFontMetricsF(subtitleFont()).horizontalAdvance(content_.subtitle) <= room;
}

// Empty when no sparkline is drawn; otherwise right-aligned inside the padding and centred
// vertically.
QRectF GlassKPIPill::sparklineRect() const
{
    if (!drawsSparkline())
        return {};
    return {width() - paddingX - sparklineSize.width(), (height() - sparklineSize.height()) / 2,
            sparklineSize.width(), sparklineSize.height()};
}

void GlassKPIPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Glass::Interaction interaction = Glass::Interaction::none;
    if (isInteractive())
        interaction = pressed_ ? Glass::Interaction::pressed
                               : (hovered_ ? Glass::Interaction::hovered : Glass::Interaction::idle);
    const QRectF tile = iconTileRect();
    // The key holds what the cached drawing depends on besides its size. The opacity choice below
    // needs no entry of its own, because a pill that is not interactive is the only one to have
    // the interaction none.
    const std::size_t key = qHashMulti(0, Theme::isDarkScheme(), content_.accent.rgba(), content_.systemImage,
                                       static_cast<int>(interaction));
    chrome_.paint(painter, rect(), key, [&](QPainter& surface, const QRectF& bounds) {
        surface.setRenderHint(QPainter::Antialiasing);
        Glass::paintGlass(surface, Glass::roundedRect(bounds, cornerRadius), content_.accent,
                          isInteractive() ? 0.08 : 0.06, interaction);
        surface.fillPath(Glass::roundedRect(tile, 12), Theme::withOpacity(content_.accent, 0.18));
        Symbols::paint(surface, tile, content_.systemImage, content_.accent, 17);
    });

    const double textLeft = tile.right() + stackSpacing;
    double textRight = width() - paddingX;
    const bool sparkline = drawsSparkline();
    if (sparkline)
        textRight = sparklineRect().left() - stackSpacing - spacerMinimum - stackSpacing;
    // A pill narrower than its icon and padding would give a negative width, so it stops at 0.
    const double textWidth = std::max(textRight - textLeft, 0.0);
    double y = (height() - textBlockHeight()) / 2;
    // Draws one line at y and moves y down past it, so the order of the calls is the order on
    // screen.
    const auto line = [&](const QString& text, const QFont& font, const QColor& color, double spacingAfter) {
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(textLeft, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(text, Qt::ElideRight, textWidth));
        y += metrics.height() + spacingAfter;
    };
    line(content_.title, titleFont(), Theme::secondaryLabel(), 2);
    line(content_.value, valueFont(), Theme::primaryLabel(), 2);
    line(content_.subtitle, subtitleFont(), Theme::secondaryLabel(), 0);

    // Stays outside the cached surface because its values can change while the key remains the
    // same.
    if (sparkline)
        SparklineCanvas::paint(painter, sparklineRect(), *content_.sparkValues,
                               {content_.sparkMax, content_.accent, false, true, 1.6});
}

void GlassKPIPill::mousePressEvent(QMouseEvent* event)
{
    // An ignored event passes on to the parent widget, so a pill without a click of its own does
    // not swallow it.
    if (!isInteractive() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    update();
}

void GlassKPIPill::mouseReleaseEvent(QMouseEvent* event)
{
    // A release counts only after a left press that began on this pill.
    if (!isInteractive() || !pressed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = false;
    update();
    // Releasing outside the pill cancels the click. The action comes last, with the pressed state
    // already cleared and no member used after it.
    if (rect().contains(event->position().toPoint()))
        action_();
}

void GlassKPIPill::enterEvent(QEnterEvent* event)
{
    // The flag is tracked in any case, but a repaint is needed only for an interactive pill, since
    // paintEvent ignores hovering otherwise.
    hovered_ = true;
    if (isInteractive())
        update();
    QWidget::enterEvent(event);
}

void GlassKPIPill::leaveEvent(QEvent* event)
{
    hovered_ = false;
    if (isInteractive())
        update();
    QWidget::leaveEvent(event);
}

}
