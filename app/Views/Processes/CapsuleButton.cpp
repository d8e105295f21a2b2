/*
 * Draws a capsule button whose content runs from left to right as symbol, glyph and text, the
 * first two optional. sizeHint() and paintEvent() add up the same widths and gaps, so a change to
 * one needs the same change in the other. Setters that affect the width call updateGeometry(),
 * because the fixed size policy ties the button to its hint; those for look and colour only
 * repaint.
 */
#include "app/Views/Processes/CapsuleButton.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {
constexpr double itemSpacing = 4;
}

CapsuleButton::CapsuleButton(QFont font, double paddingX, double paddingY, QWidget* parent)
    : QAbstractButton(parent)
    , font_(std::move(font))
    , paddingX_(paddingX)
    , paddingY_(paddingY)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleButton::setContent(const QString& symbol, const QString& text)
{
    if (symbol == symbol_ && text == this->text())
        return;
    symbol_ = symbol;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void CapsuleButton::setLeadingGlyph(const QString& glyph, const QFont& font)
{
    glyph_ = glyph;
    glyphFont_ = font;
    updateGeometry();
    update();
}

// Compared first, so repeated calls with the same look cost no repaint. The opacity takes effect
// in the tinted look alone; prominent uses a fixed 0.85.
void CapsuleButton::setLook(Look look, const QColor& tint, double tintOpacity)
{
    if (look == look_ && tint == tint_ && tintOpacity == tintOpacity_)
        return;
    look_ = look;
    tint_ = tint;
    tintOpacity_ = tintOpacity;
    update();
}

// An invalid colour selects the theme's primary label colour at paint time. The prominent look
// paints white whatever is set here.
void CapsuleButton::setContentColor(const QColor& color)
{
    if (color == contentColor_)
        return;
    contentColor_ = color;
    update();
}

// A symbol counts as wide as the font's ascent. With paddingX 10, an ascent of 12 and a text 40
// wide, symbol and text need 40 + 20 + 12 + 4 = 76.
QSize CapsuleButton::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    double width = metrics.horizontalAdvance(text()) + 2 * paddingX_;
    if (!symbol_.isEmpty())
        width += metrics.ascent() + itemSpacing;
    if (!glyph_.isEmpty())
        width += QFontMetricsF(glyphFont_).horizontalAdvance(glyph_) + itemSpacing;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 2 * paddingY_))};
}

void CapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to everything painted below, background and content alike.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const QRectF bounds(rect());
    // Disabled wins over pressed, and pressed over hovered.
    const Glass::Interaction interaction = !isEnabled() ? Glass::Interaction::none
        : isDown()                                      ? Glass::Interaction::pressed
        : hovered_                                      ? Glass::Interaction::hovered
                                                        : Glass::Interaction::idle;
    QColor content = contentColor_.isValid() ? contentColor_ : Theme::primaryLabel();
    switch (look_) {
    case Look::glass:
        Glass::paintGlass(painter, Glass::capsule(bounds), Theme::primaryLabel(), 0.04, interaction);
        break;
    case Look::tinted:
        Glass::paintGlass(painter, Glass::capsule(bounds), tint_, tintOpacity_, interaction);
        break;
    case Look::prominent:
        Glass::paintGlass(painter, Glass::capsule(bounds), tint_, 0.85, interaction);
        content = Qt::white;
        break;
    case Look::plain:
        break;
    }
    const QFontMetricsF metrics(font_);
    double x = paddingX_;
    if (!symbol_.isEmpty()) {
        Symbols::paint(painter, QRectF(x, 0, metrics.ascent(), bounds.height()), symbol_, content, metrics.ascent());
        x += metrics.ascent() + itemSpacing;
    }
    if (!glyph_.isEmpty()) {
        painter.setFont(glyphFont_);
        painter.setPen(content);
        const double glyphWidth = QFontMetricsF(glyphFont_).horizontalAdvance(glyph_);
        painter.drawText(QRectF(x, 0, glyphWidth + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph_);
        x += glyphWidth + itemSpacing;
    }
    painter.setFont(font_);
    painter.setPen(content);
    // The extra pixel keeps rounding from eliding a text that fits: in a button 76 wide with
    // paddingX 10 and x at 26, room is 76 - 26 - 10 + 1 = 41 for a text of 40. A narrower button
    // elides the text.
    const double room = std::max(bounds.width() - x - paddingX_ + 1, 0.0);
    painter.drawText(QRectF(x, 0, room, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(text(), Qt::ElideRight, room));
}

void CapsuleButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CapsuleButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}
