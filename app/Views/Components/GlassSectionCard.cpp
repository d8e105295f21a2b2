/*
 * Draws a titled card: a header row above an open layout that the owner fills with content. The
 * constructor fixes the layout once; afterwards the setters change only texts, colours, the symbol
 * name and the trailing widget. The labels are real child widgets, while the glass, border and
 * icon tile are painted by the card beneath them through the cached surface. Painting reads the
 * tile's position from an empty placeholder widget, so the layout decides where the icon lands.
 * Label colours are refreshed from the theme at the start of each paint.
 */
#include "app/Views/Components/GlassSectionCard.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"

#include <QEvent>
#include <QHashFunctions>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace orvantis {

namespace {

constexpr double cornerRadius = 20;
constexpr int iconTileSize = 26;

// Builds a one-line label. The fixed vertical policy holds it at its hinted height, so spare card
// height does not stretch it; callers that turn on wrapping must relax that policy as well.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    // Titles may quote outside text: never rich text.
    auto* label = new QLabel(parent);
    // Set before the text, because a new QLabel starts in AutoText mode and would guess the format
    // of what it is given.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

}

// Whether the card has a tile and a subtitle is decided here and stays so: the optional arguments
// create the child widgets, and the later setters only change widgets that exist. A present but
// empty icon name still reserves the tile.
GlassSectionCard::GlassSectionCard(const QString& title, const std::optional<QString>& subtitle,
                                   const std::optional<QString>& systemImage, QColor accent, QWidget* parent)
    : QWidget(parent)
    , systemImage_(systemImage.value_or(QString()))
    , accent_(std::move(accent))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    if (systemImage) {
        // The tile is painted by the card at this placeholder's place.
        iconTile_ = new QWidget(this);
        iconTile_->setFixedSize(iconTileSize, iconTileSize);
        // The placeholder lies above the painted icon, so it lets mouse events through to the
        // card.
        iconTile_->setAttribute(Qt::WA_TransparentForMouseEvents);
        header->addWidget(iconTile_, 0, Qt::AlignVCenter);
    }
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(1);
    title_ = plainLabel(title, TextStyles::headline(), this);
    titleBlock->addWidget(title_);
    if (subtitle) {
        subtitle_ = plainLabel(*subtitle, TextStyles::caption(), this);
        // A long subtitle wraps in a narrow window instead of widening the card past the page.
        subtitle_->setWordWrap(true);
        subtitle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        titleBlock->addWidget(subtitle_);
    }
    // The title block takes the free width, so a subtitle wraps only where the trailing widget needs room.
    header->addLayout(titleBlock, 1);
    // Stays empty until setHeaderTrailing fills it; adding it now fixes the trailing widget's
    // place after the title block.
    trailingSlot_ = new QHBoxLayout;
    trailingSlot_->setContentsMargins(0, 0, 0, 0);
    header->addLayout(trailingSlot_);
    stack->addLayout(header);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    // Height beyond what the header needs goes to the content.
    stack->addLayout(content_, 1);
    // Gives the labels their theme colours before the first paint.
    applyColours();
}

void GlassSectionCard::setHeaderTrailing(QWidget* widget)
{
    // Deleting the old widget also takes it out of the slot's layout, and on the first call this
    // deletes a null pointer, which does nothing. The new widget must therefore be a different one
    // from the widget already installed.
    delete trailing_;
    trailing_ = widget;
    if (widget != nullptr)
        trailingSlot_->addWidget(widget, 0, Qt::AlignVCenter);
}

void GlassSectionCard::setTitle(const QString& title)
{
    if (title_->text() != title)
        title_->setText(title);
}

void GlassSectionCard::setSubtitle(const QString& subtitle)
{
    // A card built without a subtitle has no label to write to, so the call leaves it unchanged.
    if (subtitle_ != nullptr && subtitle_->text() != subtitle)
        subtitle_->setText(subtitle);
}

void GlassSectionCard::setTitleWraps(bool wraps)
{
    // The title block already takes the header's free width: a wrapping title wraps only when the row
    // is too narrow.
    title_->setWordWrap(wraps);
    // A wrapped title needs a height that depends on its width, which the fixed policy would not
    // let it take; without wrapping the label goes back to its one-line height.
    title_->setSizePolicy(QSizePolicy::Preferred, wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
}

void GlassSectionCard::setAccent(const QColor& accent)
{
    if (accent == accent_)
        return;
    accent_ = accent;
    update();
}

void GlassSectionCard::setSystemImage(const QString& systemImage)
{
    // Without a tile the stored name would never be drawn, so it is left as it was.
    if (iconTile_ == nullptr || systemImage == systemImage_)
        return;
    systemImage_ = systemImage;
    update();
}

QString GlassSectionCard::title() const { return title_->text(); }

QString GlassSectionCard::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

QRect GlassSectionCard::iconTileGeometry() const { return iconTile_ ? iconTile_->geometry() : QRect(); }

QRect GlassSectionCard::titleGeometry() const { return title_->geometry(); }

void GlassSectionCard::applyColours()
{
    // Called before each paint, so the labels follow the scheme also where no palette event arrives.
    const auto recolour = [](QLabel* label, const QColor& color) {
        // A missing subtitle label is accepted here, so the calls below need no check. Comparing
        // first means that a paint with unchanged colours writes no palette.
        if (label == nullptr || label->palette().color(QPalette::WindowText) == color)
            return;
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    recolour(title_, Theme::primaryLabel());
    recolour(subtitle_, Theme::secondaryLabel());
}

void GlassSectionCard::changeEvent(QEvent* event)
{
    // Only a repaint is requested; paintEvent does the recolouring. The palettes set there go to
    // the labels, so they do not bring this handler back for the card itself.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    QWidget::changeEvent(event);
}

void GlassSectionCard::paintEvent(QPaintEvent*)
{
    applyColours();
    QPainter painter(this);
    const QRect tile = iconTile_ != nullptr ? iconTile_->geometry() : QRect();
    // The key gathers what the lambda below draws from: scheme, label colour, accent, symbol and
    // tile rectangle. The tile belongs in it because a wrapping subtitle makes the header taller
    // and moves the centred tile. The card's size is passed separately as rect(). Anything new
    // that the lambda depends on has to join the key.
    const std::size_t key = qHashMulti(0, Theme::isDarkScheme(), Theme::primaryLabel().rgba(), accent_.rgba(), systemImage_,
                                       tile.x(), tile.y(), tile.width(), tile.height());
    chrome_.paint(painter, rect(), key, [&](QPainter& surface, const QRectF& bounds) {
        surface.setRenderHint(QPainter::Antialiasing);
        Glass::paintMaterial(surface, Glass::roundedRect(bounds, cornerRadius));
        Glass::strokeInside(surface, bounds, cornerRadius, Theme::withOpacity(Theme::primaryLabel(), 0.08), 1);
        // Without a tile the rectangle is a default QRect, which is null, so neither the tinted
        // square nor the symbol is drawn.
        if (!tile.isNull()) {
            surface.fillPath(Glass::roundedRect(QRectF(tile), 8), Theme::withOpacity(accent_, 0.14));
            Symbols::paint(surface, QRectF(tile), systemImage_, accent_, 14);
        }
    });
}

}
