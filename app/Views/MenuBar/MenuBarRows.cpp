/*
 * Draws the small rows of the menu-bar dashboard: a busy process with its freeze and terminate
 * buttons, a listening port with its kill button, and a label with a symbol. A row receives its
 * data through setContent, keeps a copy of the entry and hands its texts to a child that paints
 * them directly. Clicks do not act on processes here; the row emits a signal with the kept entry,
 * and the receiver decides. The painting children are local to this code, so the rows hold them
 * through a general pointer and cast back.
 */
#include "app/Views/MenuBar/MenuBarRows.hpp"

#include "app/Design/CachedPaint.hpp"
#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/MainWindowToolbar.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace orvantis {

namespace {

// Makes the flat icon button used at a process row's end. The fixed size keeps the columns aligned
// from row to row, and without a focus policy a click does not take the keyboard focus from
// another widget.
QToolButton* rowButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(22, 20);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// The jump button's label: icon, name, flexible space and the CPU figure; the whole rectangle clicks.
class JumpArea final : public QWidget {
public:
    explicit JumpArea(QWidget* parent)
        : QWidget(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(20);
    }

    // Called for each refresh, so it repaints only when something visible differs.
    void setContent(QPixmap icon, QString name, QString cpuText, QColor cpuColor)
    {
        // The cache key identifies the pixmap's shared data, so the icons are compared without
        // reading pixels; copies of the same pixmap count as equal.
        if (icon.cacheKey() == icon_.cacheKey() && name == name_ && cpuText == cpuText_ && cpuColor == cpuColor_)
            return;
        icon_ = std::move(icon);
        name_ = std::move(name);
        cpuText_ = std::move(cpuText);
        cpuColor_ = std::move(cpuColor);
        update();
    }

    std::function<void()> onClick;
    QString name_;
    QString cpuText_;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and only inside the area, so a user can cancel by dragging
        // away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double h = height();
        // The icon is 15 px square and centred vertically: in the 20 px row it starts at 2.5. With
        // a gap of 6 the name begins at 21.
        if (!icon_.isNull())
            painter.drawPixmap(QRectF(0, (h - 15) / 2, 15, 15), icon_, QRectF(icon_.rect()));
        const QFont cpuFont = TextStyles::caption2(QFont::Bold);
        // The extra pixel leaves room for fractional text widths. The figure is measured first
        // because the name gets what remains.
        const double cpuWidth = QFontMetricsF(cpuFont).horizontalAdvance(cpuText_) + 1;
        painter.setFont(cpuFont);
        painter.setPen(cpuColor_);
        painter.drawText(QRectF(width() - cpuWidth, 0, cpuWidth, h), Qt::AlignRight | Qt::AlignVCenter, cpuText_);
        const QFont nameFont = TextStyles::caption(QFont::Medium);
        painter.setFont(nameFont);
        painter.setPen(Theme::primaryLabel());
        // At 230 px wide with a 40 px figure, the name gets 230 - 21 - 40 - 4 = 165 px. The floor
        // of 0 covers an area too narrow for both.
        const double nameWidth = std::max(0.0, width() - 21 - cpuWidth - 4);
        painter.drawText(QRectF(21, 0, nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(nameFont).elidedText(name_, Qt::ElideRight, nameWidth));
    }

private:
    QPixmap icon_;
    QColor cpuColor_;
};

// Paints port, name and PID in one line from left to right. The strings are plain public fields:
// whoever changes them must also call update, as PortRow::setContent does.
class PortTexts final : public QWidget {
public:
    explicit PortTexts(QWidget* parent)
        : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(18);
    }
    QString port;
    QString name;
    QString pid;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const double h = height();
        const QFont portFont = TextStyles::caption2(QFont::Bold);
        const QFont nameFont = TextStyles::caption2(QFont::Medium);
        const QFont pidFont = TextStyles::system(10);
        double x = 0;
        painter.setFont(portFont);
        painter.setPen(Theme::netDown());
        const double portWidth = QFontMetricsF(portFont).horizontalAdvance(port) + 1;
        painter.drawText(QRectF(x, 0, portWidth, h), Qt::AlignLeft | Qt::AlignVCenter, port);
        // From here x is the left edge of the next text, with 6 px between the parts.
        x += portWidth + 6;
        // The PID is measured before the name is drawn, so that a long name is shortened and the
        // PID stays visible. With 250 px, x at 41 and a 50 px PID, the name may take 250 - 41 - 6
        // - 50 = 153 px.
        const double pidWidth = QFontMetricsF(pidFont).horizontalAdvance(pid) + 1;
        const double nameWidth = std::max(0.0, width() - x - 6 - pidWidth);
        painter.setFont(nameFont);
        painter.setPen(Theme::primaryLabel());
        const QString shown = QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, nameWidth);
        painter.drawText(QRectF(x, 0, nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter, shown);
        // Advances by the width of the text as shown, not by the width reserved for it, so the PID
        // sits right behind a short name.
        x += QFontMetricsF(nameFont).horizontalAdvance(shown) + 6;
        painter.setFont(pidFont);
        painter.setPen(Theme::secondaryLabel());
        painter.drawText(QRectF(x, 0, pidWidth, h), Qt::AlignLeft | Qt::AlignVCenter, pid);
    }
};

}

// Fills the widget with a rounded, faint tint of the label colour. It opens its own painter, so
// call it from a paintEvent before creating another painter on the same widget.
void paintRowBackground(QWidget& widget, double radius, double opacity)
{
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = Theme::withOpacity(Theme::primaryLabel(), opacity);
    // Radius and colour with alpha are part of the key, so rows of different styles do not share
    // an image and a theme change leads to a new one.
    CachedPaint::paint(painter, widget.rect(), QStringLiteral("dashboardRow:%1:%2").arg(radius).arg(fill.name(QColor::HexArgb)),
        [&](QPainter& target) { target.fillPath(Glass::roundedRect(QRectF(widget.rect()), radius), fill); });
}

SymbolTextLabel::SymbolTextLabel(QString symbol, QFont font, QWidget* parent)
    : QWidget(parent)
    , symbol_(std::move(symbol))
    , font_(std::move(font))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The font's height is rounded up and given 2 px more: 14.2 becomes 17. The symbol's size is
    // derived from this height too.
    setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(font_).height())) + 2);
}

void SymbolTextLabel::setContent(const QString& text, const QColor& textColor, const QColor& symbolColor)
{
    // Only a changed number of characters asks the layout for a new size. A figure of the same
    // length is just repainted, and paintEvent shortens it if it does not fit.
    const bool resized = text.size() != text_.size();
    text_ = text;
    textColor_ = textColor;
    symbolColor_ = symbolColor;
    setAccessibleName(text);
    if (resized)
        updateGeometry();
    update();
}

void SymbolTextLabel::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    update();
}

QSize SymbolTextLabel::sizeHint() const
{
    // Without a symbol no space is reserved. A 17 px high label with a symbol and 50 px of text
    // asks for 17 + 3 + 50 + 1 = 71 px.
    const double symbolWidth = symbol_.isEmpty() ? 0 : height() + 3;
    return QSize(static_cast<int>(std::ceil(symbolWidth + QFontMetricsF(font_).horizontalAdvance(text_))) + 1, height());
}

QSize SymbolTextLabel::minimumSizeHint() const
{
    // Lets the layout squeeze a long text down to 40 px, where it is elided, while a shorter one
    // keeps its full width.
    return QSize(std::min(sizeHint().width(), 40), height());
}

void SymbolTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = 0;
    const double h = height();
    if (!symbol_.isEmpty()) {
        // At a height of 17 the symbol's box is 15 px square, 1 px from the top, and the text
        // starts at 18.
        Symbols::paint(painter, QRectF(0, 1, h - 2, h - 2), symbol_, symbolColor_, h - 4);
        x = h + 1;
    }
    painter.setFont(font_);
    painter.setPen(textColor_);
    const double width = std::max(0.0, this->width() - x);
    painter.drawText(QRectF(x, 0, width, h), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(font_).elidedText(text_, Qt::ElideRight, width));
}

// The entry is still empty here; texts, tooltips and the state icon arrive with the first
// setContent.
TopProcessRow::TopProcessRow(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    auto* jump = new JumpArea(this);
    // The handlers read entry_ when the click happens, so a reused row reports the process it
    // shows at that moment.
    jump->onClick = [this] { emit jumpRequested(entry_.pid); };
    jumpArea_ = jump;
    row->addWidget(jump, 1);
    stateButton_ = rowButton(this);
    connect(stateButton_, &QToolButton::clicked, this, [this] { emit stateRequested(entry_, state_); });
    row->addWidget(stateButton_);
    terminateButton_ = rowButton(this);
    // This icon does not depend on the process state, so it is set once, unlike the one on the
    // state button.
    terminateButton_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"),
        Theme::withOpacity(Theme::criticalCoral(), 0.85), 13));
    connect(terminateButton_, &QToolButton::clicked, this, [this] { emit terminateRequested(entry_); });
    row->addWidget(terminateButton_);
}

// Reuses the row for whichever process now holds this place. The comparisons with the previous
// entry and state come before the members are overwritten, and that order decides whether icons
// are renewed.
void TopProcessRow::setContent(const ProcessEntry& entry, double cpu, const QString& cpuText, State state,
    const QString& stateToolTip, const QString& terminateToolTip)
{
    // The cache is keyed by path; a row keeps its icon while its process's path stays.
    if (icon_.isNull() || entry.executablePath != entry_.executablePath || entry.isGUIApp != entry_.isGUIApp)
        icon_ = AppIconCache::shared().icon(QString::fromStdString(entry.executablePath), entry.isGUIApp);
    // Stored only after the icon check above, which needs the old path.
    entry_ = entry;
    auto* jump = static_cast<JumpArea*>(jumpArea_);
    const QString name = OutsideText::plain(std::string_view(entry.name));
    jump->setContent(icon_, name, cpuText, Theme::heatColor(cpu));
    jump->setAccessibleName(name + QStringLiteral(" ") + cpuText);
    // The null test covers the first call, when the given state may equal the member's initial
    // value although no icon has been set. For State::none the old icon stays, as the button is
    // hidden.
    if (state != state_ || stateButton_->icon().isNull()) {
        if (state == State::resume)
            stateButton_->setIcon(symbolIcon(QStringLiteral("play.fill"), Theme::liveGreen(), 12));
        else if (state == State::freeze)
            stateButton_->setIcon(symbolIcon(QStringLiteral("snowflake"), Theme::cpuUser(), 12));
    }
    state_ = state;
    // The layout skips a hidden button, so the jump area widens into its place.
    stateButton_->setVisible(state != State::none);
    stateButton_->setToolTip(stateToolTip);
    stateButton_->setAccessibleName(stateToolTip);
    terminateButton_->setToolTip(terminateToolTip);
    terminateButton_->setAccessibleName(terminateToolTip);
}

QString TopProcessRow::nameText() const
{
    return static_cast<JumpArea*>(jumpArea_)->name_;
}

QString TopProcessRow::cpuText() const
{
    return static_cast<JumpArea*>(jumpArea_)->cpuText_;
}

// The row paints before its children, so the tint lies beneath the texts and buttons.
void TopProcessRow::paintEvent(QPaintEvent*)
{
    paintRowBackground(*this, 8, 0.045);
}

PortRow::PortRow(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(6);
    texts_ = new PortTexts(this);
    row->addWidget(texts_, 1);
    killButton_ = new QToolButton(this);
    killButton_->setAutoRaise(true);
    killButton_->setFocusPolicy(Qt::NoFocus);
    killButton_->setFont(TextStyles::caption2(QFont::DemiBold));
    killButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                                   .arg(Theme::criticalCoral().name()));
    // Sends the whole stored entry, so the receiver has the port and the PID together.
    connect(killButton_, &QToolButton::clicked, this, [this] { emit killRequested(entry_); });
    row->addWidget(killButton_);
}

void PortRow::setContent(const ListeningPortEntry& entry, const QString& killText)
{
    // Stored before the early return below, so a kill request carries the newest entry even when
    // the visible texts are unchanged.
    entry_ = entry;
    auto* texts = static_cast<PortTexts*>(texts_);
    const QString port = QStringLiteral(":%1").arg(entry.port);
    const QString name = OutsideText::plain(std::string_view(entry.processName));
    const QString pid = QStringLiteral("PID %1").arg(entry.pid);
    // The same listener sample after sample: nothing to repaint.
    if (port == texts->port && name == texts->name && pid == texts->pid && killText == killButton_->text())
        return;
    texts->port = port;
    texts->name = name;
    texts->pid = pid;
    // PortTexts paints its strings without labels, so the name for assistive tools has to be set
    // by hand.
    texts->setAccessibleName(texts->port + QLatin1Char(' ') + texts->name);
    texts->update();
    killButton_->setText(killText);
    // Adds the port to the button's name, since the same word on every row would not tell the
    // buttons apart.
    killButton_->setAccessibleName(killText + QLatin1Char(' ') + texts->port);
}

QString PortRow::nameText() const
{
    return static_cast<PortTexts*>(texts_)->name;
}

// Returns the text as painted, with its leading colon, for example ":8080".
QString PortRow::portText() const
{
    return static_cast<PortTexts*>(texts_)->port;
}

void PortRow::paintEvent(QPaintEvent*)
{
    paintRowBackground(*this, 7, 0.035);
}

}
