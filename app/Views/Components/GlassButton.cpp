/*
 * Measures and paints a capsule with an optional symbol before its text. sizeHint and paintEvent
 * walk the same sequence of padding, symbol, spacing and text, so a change to one must be matched
 * in the other. The setters and the hover events store a value and ask for a repaint, and
 * paintEvent derives the whole look from that state.
 */
#include "app/Views/Components/GlassButton.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace orvantis {

namespace {
constexpr double paddingX = 9;
constexpr double paddingY = 3;
constexpr double symbolSpacing = 4;
}

GlassButton::GlassButton(QString systemImage, QFont font, QWidget* parent)
    : QAbstractButton(parent)
    , systemImage_(std::move(systemImage))
    , font_(std::move(font))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GlassButton::setLabel(const QString& text)
{
    // An unchanged label costs nothing, so callers may set it on every refresh without causing a
    // new layout.
    if (text == this->text())
        return;
    setText(text);
    setAccessibleName(text);
    // Tells a surrounding layout that sizeHint has changed with the text.
    updateGeometry();
    update();
}

void GlassButton::setProminentTint(const QColor& tint)
{
    prominentTint_ = tint;
    update();
}

QSize GlassButton::sizeHint() const
{
    // The symbol's box is as wide as the font's ascent. A 40 px text with an ascent of 10 needs 40
    // + 18 + 10 + 4 = 72 px. Rounding up keeps the text from being elided at its natural size.
    const QFontMetricsF metrics(font_);
    double width = metrics.horizontalAdvance(text()) + 2 * paddingX;
    if (!systemImage_.isEmpty())
        width += metrics.ascent() + symbolSpacing;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 2 * paddingY))};
}

void GlassButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // The order sets the priority: disabled beats pressed, and pressed beats hovered.
    const Glass::Interaction interaction = !isEnabled() ? Glass::Interaction::none
        : isDown()                                      ? Glass::Interaction::pressed
        : hovered_                                      ? Glass::Interaction::hovered
                                                        : Glass::Interaction::idle;
    Glass::paintGlass(painter, Glass::capsule(bounds), prominentTint_.value_or(Theme::primaryLabel()),
                      prominentTint_ ? 0.85 : 0.04, interaction);
    QColor ink = prominentTint_ ? QColor(Qt::white) : Theme::primaryLabel();
    if (!isEnabled())
        ink = Theme::withOpacity(ink, 0.35);
    const QFontMetricsF metrics(font_);
    double x = paddingX;
    if (!systemImage_.isEmpty()) {
        Symbols::paint(painter, QRectF(x, 0, metrics.ascent(), bounds.height()), systemImage_, ink,
                       metrics.ascent());
        x += metrics.ascent() + symbolSpacing;
    }
    painter.setFont(font_);
    painter.setPen(ink);
    // At the 72 px of the sizeHint example the text starts at x 23 and has 72 - 23 - 9 = 40 px,
    // exactly its width. A narrower button elides the text, and the max stops the room at 0.
    const double room = std::max(bounds.width() - x - paddingX, 0.0);
    painter.drawText(QRectF(x, 0, room, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, room));
}

void GlassButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GlassButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}
