/*
 * Presents the host's system profile as a painted header with two action buttons.
 * SystemInfoHero::refresh pulls everything from the store and pushes texts, symbols and tints into
 * the child widgets, which keep them for painting. The buttons have no click handling here; they
 * are handed out through accessors for the owner to connect. HeroActionButton measures and paints
 * with one font and one set of spacings, so its size hint and its drawing have to change together.
 */
#include "app/Views/SystemInfo/SystemInfoHero.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"
#include "app/Views/SystemInfo/SystemInfoTiles.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace orvantis {

namespace {

constexpr double buttonPaddingX = 12;
constexpr double buttonPaddingY = 5;
constexpr double buttonSymbolSpacing = 5;

// Used to measure and paint the copy button and also given to the refresh button, so the two
// neighbours share one font.
QFont buttonFont() { return TextStyles::subheadline(QFont::DemiBold); }

}

HeroActionButton::HeroActionButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HeroActionButton::setContent(const QString& systemImage, const QString& text, const QColor& tint)
{
    // A repeated refresh with the same content ends here, without a new layout or repaint. The
    // parameter hides the text() method, hence this->text().
    if (systemImage == systemImage_ && text == this->text() && tint == tint_)
        return;
    systemImage_ = systemImage;
    tint_ = tint;
    setText(text);
    setAccessibleName(text);
    // A new text changes sizeHint, and the policy is fixed, so the layout has to ask for the size
    // again before the button can grow or shrink.
    updateGeometry();
    update();
}

QSize HeroActionButton::sizeHint() const
{
    const QFontMetricsF metrics(buttonFont());
    // The symbol's square has the font's ascent as its side. A text of 80 with an ascent of 13
    // gives 80 + 13 + 5 + 24 = 122.
    const double width = metrics.horizontalAdvance(text()) + metrics.ascent() + buttonSymbolSpacing + 2 * buttonPaddingX;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(metrics.height() + 2 * buttonPaddingY))};
}

void HeroActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    // Pressed is tested before hovered, because a button held down with the mouse is normally
    // hovered as well and should look darker, not lighter.
    QColor fill = tint_;
    if (isDown())
        fill = fill.darker(115);
    else if (hovered_)
        fill = fill.lighter(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(Glass::capsule(bounds));
    const QFontMetricsF metrics(buttonFont());
    // Follows the sum in sizeHint from left to right: at 122 wide the symbol starts at 12 and the
    // text at 30, which leaves 122 - 30 - 12 = 80, just the text's width.
    double x = buttonPaddingX;
    Symbols::paint(painter, QRectF(x, 0, metrics.ascent(), bounds.height()), systemImage_, Qt::white, metrics.ascent());
    x += metrics.ascent() + buttonSymbolSpacing;
    painter.setFont(buttonFont());
    painter.setPen(Qt::white);
    // In a button narrower than its hint the text is shortened with an ellipsis, and the clamp
    // keeps the room from going below zero.
    const double room = std::max(bounds.width() - x - buttonPaddingX, 0.0);
    painter.drawText(QRectF(x, 0, room, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, room));
}

void HeroActionButton::enterEvent(QEnterEvent* event)
{
    // The flag is what paintEvent reads to lighten the fill. The base class still gets the event
    // for its own handling.
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HeroActionButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

MachineIcon::MachineIcon(QWidget* parent)
    : QWidget(parent)
{
    // The size never changes, so the corner radius and symbol size in paintEvent can be plain
    // numbers.
    setFixedSize(72, 72);
}

void MachineIcon::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void MachineIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs diagonally from the top left corner to the bottom right one, in the widget's own
    // coordinates.
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, Theme::cpuUser());
    gradient.setColorAt(1, Theme::ramApp());
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(Glass::roundedRect(QRectF(rect()), 20));
    Symbols::paint(painter, QRectF(rect()), symbol_, Qt::white, 32);
}

SystemInfoHero::SystemInfoHero(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(18);
    icon_ = new MachineIcon(this);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    name_ = new StyledLabel(TextStyles::system(22, QFont::Bold), StyledLabel::Role::primary, this);
    nameRow->addWidget(name_, 0, Qt::AlignVCenter);
    modelChip_ = new CapsuleChip(TextStyles::caption(QFont::DemiBold), 9, 3, this);
    nameRow->addWidget(modelChip_, 0, Qt::AlignVCenter);
    // Takes the rest of the row, so the chip stays next to the name instead of drifting to the
    // right.
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    summary_ = new StyledLabel(TextStyles::subheadline(), StyledLabel::Role::secondary, this);
    texts->addWidget(summary_);
    system_ = new StyledLabel(TextStyles::caption(), StyledLabel::Role::secondary, this);
    texts->addWidget(system_);
    // The text column gets the spare width, which holds the buttons at the right edge.
    row->addLayout(texts, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    refresh_ = new GlassButton(QStringLiteral("arrow.clockwise"), buttonFont(), this);
    buttons->addWidget(refresh_, 0, Qt::AlignVCenter);
    copy_ = new HeroActionButton(this);
    buttons->addWidget(copy_, 0, Qt::AlignVCenter);
    row->addLayout(buttons);
}

// Callers pass copied as the state to show. Nothing here remembers or resets it, so the copy
// button returns to its normal look only after another refresh with false.
void SystemInfoHero::refresh(const TelemetryStore& store, bool copied)
{
    const SystemProfile& profile = store.systemProfile();
    const ResolvedLanguage language = store.lang();
    const bool apple = store.isAppleHost();
    icon_->setSymbol(SystemInfoModel::heroSymbol(profile));
    // Texts built from the host's profile go through OutsideText::plain, while the button labels
    // come from the model as they are.
    name_->setText(OutsideText::plain(profile.computerName));
    modelChip_->setText(OutsideText::plain(profile.localizedModelIdentifier(language)));
    modelChip_->setColours(Theme::withOpacity(Theme::cpuUser(), 0.16), Theme::cpuUser());
    summary_->setText(OutsideText::plain(SystemInfoModel::heroSummary(profile, store.hardware(), apple, language)));
    system_->setText(OutsideText::plain(SystemInfoModel::heroSystemLine(profile, apple)));
    refresh_->setLabel(SystemInfoModel::refreshLabel(language));
    copy_->setContent(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                      SystemInfoModel::copyLabel(copied, language), copied ? Theme::liveGreen() : Theme::cpuUser());
}

void SystemInfoHero::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A parent paints before its children, so this glass panel lies behind the icon, labels and
    // buttons.
    Glass::paintGlass(painter, Glass::roundedRect(QRectF(rect()), 22), Theme::cpuUser(), 0.08);
}

}
