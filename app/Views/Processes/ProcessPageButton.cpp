/*
 * Draws a button made of an optional symbol and a text in one of three styles, painting everything
 * itself. The size hint and the painting measure with the same font and paddings, so at its hinted
 * size the text fits without being elided. Setters store a value and request a repaint, and those
 * that affect the layout also update the geometry or size policy.
 */
#include "app/Views/Processes/ProcessPageButton.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {

// Used by both sizeHint and paintEvent; the plain style replaces them with 2 on each side.
constexpr double paddingX = 10;
constexpr double paddingY = 5;
constexpr double symbolSpacing = 5;

}

ProcessPageButton::ProcessPageButton(Style style, QString systemImage, QFont font, QWidget* parent)
    : HoverButton(parent)
    , style_(style)
    , systemImage_(std::move(systemImage))
    , font_(std::move(font))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The accessible name follows the text. A button with a symbol alone needs its name set by the
// caller, as the inspector does for its close button.
void ProcessPageButton::setLabel(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ProcessPageButton::setSymbol(const QString& systemImage)
{
    if (systemImage == systemImage_)
        return;
    systemImage_ = systemImage;
    update();
}

// An invalid tint selects the theme's CPU colour, and only the prominent style uses the tint.
void ProcessPageButton::setStyle(Style style, const QColor& tint)
{
    style_ = style;
    tint_ = tint;
    update();
}

void ProcessPageButton::setSymbolColor(const QColor& color)
{
    symbolColor_ = color;
    update();
}

void ProcessPageButton::setStretch(bool stretch)
{
    stretch_ = stretch;
    setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// With a text 60 wide, ascent 12 and line height 16, a glass button with a symbol gets 60 + 20 +
// 12 + 5 = 97 by 16 + 10 = 26. The plain style gets 60 + 4 + 12 + 5 = 81 by 20. Rounding up keeps
// fractional text widths from being cut.
QSize ProcessPageButton::sizeHint() const
{
    const QFontMetricsF metrics(font_);
    const bool bare = style_ == Style::plain;
    double width = metrics.horizontalAdvance(text()) + (bare ? 4 : 2 * paddingX);
    if (!systemImage_.isEmpty())
        width += metrics.ascent() + (text().isEmpty() ? 0 : symbolSpacing);
    const double height = metrics.height() + (bare ? 4 : 2 * paddingY);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// A stretching button may shrink to 40 wide, where its text is elided; otherwise the hint is also
// the minimum.
QSize ProcessPageButton::minimumSizeHint() const
{
    return stretch_ ? QSize(40, sizeHint().height()) : sizeHint();
}

void ProcessPageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QColor ink = isEnabled() ? Theme::primaryLabel() : Theme::secondaryLabel();
    switch (style_) {
    case Style::glass:
        Glass::paintGlass(painter, Glass::capsule(bounds), Theme::primaryLabel(), 0.04,
                          isEnabled() ? interaction() : Glass::Interaction::none);
        break;
    case Style::prominent: {
        QColor fill = tint_.isValid() ? tint_ : Theme::cpuUser();
        // Disabled wins over pressed, and pressed over hovered: 0.35, 0.75, 0.95, and 0.85 at
        // rest.
        fill.setAlphaF(isEnabled() ? (isDown() ? 0.75 : (isHovered() ? 0.95 : 0.85)) : 0.35);
        painter.fillPath(Glass::capsule(bounds), fill);
        ink = Qt::white;
        break;
    }
    case Style::plain:
        if (isHovered() && isEnabled())
            painter.fillPath(Glass::roundedRect(bounds, 4), Theme::withOpacity(Theme::primaryLabel(), 0.06));
        ink = Theme::secondaryLabel();
        break;
    }
    const QFontMetricsF metrics(font_);
    const double symbolWidth = systemImage_.isEmpty() ? 0 : metrics.ascent();
    const double gap = systemImage_.isEmpty() || text().isEmpty() ? 0 : symbolSpacing;
    const double pad = style_ == Style::plain ? 2 : paddingX;
    // What is left for the text, never below zero. At the 97 wide example this is 97 - 20 - 12 - 5
    // = 60, just the text's width.
    const double room = std::max(bounds.width() - 2 * pad - symbolWidth - gap, 0.0);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
    const double contentWidth = symbolWidth + gap + metrics.horizontalAdvance(shown);
    // Centres symbol and text as one group, but never starts left of the padding.
    double x = std::max(pad, (bounds.width() - contentWidth) / 2);
    if (!systemImage_.isEmpty()) {
        // A custom symbol colour is ignored on the prominent fill, where the symbol stays white
        // like the text.
        const QColor symbolInk = symbolColor_.isValid() && style_ != Style::prominent ? symbolColor_ : ink;
        Symbols::paint(painter, QRectF(x, 0, symbolWidth, bounds.height()), systemImage_, symbolInk, metrics.ascent());
        x += symbolWidth + gap;
    }
    if (!shown.isEmpty()) {
        painter.setFont(font_);
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, room, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
}

}
