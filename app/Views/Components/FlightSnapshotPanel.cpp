/*
 * Turns the content handed over by the owner into child chips, header texts and painted chrome.
 * New data enters through setContent, which fills the chips, sets the unpin label, lays the
 * children out and asks for a repaint, while a resize repeats just the layout. The children are
 * placed in layoutChildren and the texts are drawn in paintEvent; both start from headerRect and
 * the same spacing constants, so the two have to change together. Each chip paints itself from the
 * values given to setProcess. A chip click goes straight to the store, whereas unpinning and
 * hovering leave as signals.
 */
#include "app/Views/Components/FlightSnapshotPanel.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightSnapshotText.hpp"
#include "app/Views/Components/GlassButton.hpp"

#include <QFontMetricsF>
#include <QHashFunctions>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr double paddingX = 10;
constexpr double paddingY = 8;
constexpr double headerHeight = 20;
constexpr double stackSpacing = 8;
constexpr double chipSpacing = 6;
constexpr double symbolSpacing = 4;
constexpr const char* recordingSymbol = "clock.arrow.trianglehead.counterclockwise.rotate.90";

QFont stateFont() { return TextStyles::caption(QFont::DemiBold); }
QFont summaryFont() { return TextStyles::caption2(QFont::Medium); }
QFont badgeFont() { return TextStyles::system(8.5, QFont::DemiBold); }

double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// Elides with the metrics of the same font it draws with, so a text too long for the rect ends in
// an ellipsis instead of being cut. It leaves its font and pen set on the painter.
void drawLine(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, alignment, QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()));
}

}

FlightSnapshotPanel::FlightSnapshotPanel(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setFixedHeight(panelHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // The chips are created once and reused for every frame. The lambda copies the chip pointer,
    // not the pid, so a click reads the pid that the latest setContent stored there.
    for (auto& chip : chips_) {
        chip = new FlightProcessChip(this);
        chip->hide();
        connect(chip, &QAbstractButton::clicked, this, [this, chip] {
            if (chip->isAlive())
                store_.jumpToProcess(chip->pid);
        });
    }
    unpin_ = new GlassButton(QStringLiteral("pin.slash"), TextStyles::caption2(QFont::DemiBold), this);
    unpin_->hide();
    connect(unpin_, &QAbstractButton::clicked, this, &FlightSnapshotPanel::unpinRequested);
    // Starts in the state without a frame. This has to come after the chips and the unpin button
    // are created, because setContent uses all of them.
    setContent({});
}

QSize FlightSnapshotPanel::sizeHint() const { return {480, panelHeight}; }

void FlightSnapshotPanel::setContent(Content content)
{
    // content_ is replaced first because headerText, called further down for the accessible name,
    // reads it.
    content_ = std::move(content);
    const ResolvedLanguage language = store_.lang();
    shownChips_ = 0;
    if (content_.frame) {
        const auto& top = content_.frame->topProcesses(content_.metric);
        const std::vector<ProcessEntry>& running = store_.processes();
        for (const FlightProcessSample& sample : top) {
            // Stops at the size of chips_, so the index below stays in range however many samples
            // the frame returns.
            if (static_cast<std::size_t>(shownChips_) == chipCount)
                break;
            // Liveness is decided here and kept in the chip until the next setContent; a process
            // that ends in between still shows as running.
            const bool alive = std::ranges::any_of(running, [&](const ProcessEntry& p) { return p.pid == sample.pid; });
            FlightProcessChip* chip = chips_[static_cast<std::size_t>(shownChips_++)];
            chip->pid = sample.pid;
            chip->setProcess(OutsideText::plain(QString::fromStdString(sample.name)),
                             FlightSnapshotText::processValue(sample.value, content_.metric, language), alive,
                             content_.accent, FlightSnapshotText::exitedBadge(language));
            chip->setToolTip(FlightSnapshotText::chipTooltip(sample.pid, alive, language));
        }
    }
    // Chips are filled from index 0 without gaps, so the count alone tells which ones to show. The
    // hidden ones keep their old process data until they are filled again.
    for (std::size_t i = 0; i < chipCount; ++i)
        chips_[i]->setVisible(static_cast<int>(i) < shownChips_);
    // Without a frame there is nothing to unpin, so the pin flag alone does not show the button.
    const bool showUnpin = content_.frame && content_.isPinned;
    // The label must be set before layoutChildren, which takes the button's size from a sizeHint
    // that depends on the text.
    unpin_->setLabel(FlightSnapshotText::unpin(language));
    unpin_->setVisible(showUnpin);
    setAccessibleName(content_.frame ? headerText() : FlightSnapshotText::recording(language));
    layoutChildren();
    update();
}

QString FlightSnapshotPanel::headerText() const
{
    if (!content_.frame)
        return {};
    return FlightSnapshotText::stateLabel(FlightSnapshotText::state(content_.isPinned, content_.isLiveDefault),
                                          FlightSnapshotText::time(content_.frame->timestampMs), store_.lang());
}

QString FlightSnapshotPanel::summaryText() const
{
    return content_.frame ? FlightSnapshotText::summary(*content_.frame, store_.lang()) : QString();
}

// Visible chips are the first shownChips_ entries of the array, so a prefix copy is enough. The
// panel still owns the widgets behind the returned pointers.
std::vector<QAbstractButton*> FlightSnapshotPanel::chips() const
{
    return {chips_.begin(), chips_.begin() + shownChips_};
}

QAbstractButton* FlightSnapshotPanel::unpinButton() const { return unpin_; }

// The header band runs from y 8 to 28; at a width of 480 it spans x 10 to 470. The chip row and
// the painted texts are measured from it.
QRectF FlightSnapshotPanel::headerRect() const
{
    return {paddingX, paddingY, width() - 2 * paddingX, headerHeight};
}

void FlightSnapshotPanel::layoutChildren()
{
    const QRectF header = headerRect();
    const QSize unpinSize = unpin_->sizeHint();
    // The button is right-aligned in the header and centred on its height. It is placed even while
    // hidden, so it is already in position when shown.
    unpin_->setGeometry(static_cast<int>(header.right() - unpinSize.width()),
                        static_cast<int>(header.center().y() - unpinSize.height() / 2.0), unpinSize.width(),
                        unpinSize.height());
    // Leaves before the width below would be divided by zero.
    if (shownChips_ == 0)
        return;
    // The chip row gets what the fixed height leaves over: top is 28 + 8 = 36 and height is 76 - 8
    // - 36 = 32.
    const double top = header.bottom() + stackSpacing;
    const double height = panelHeight - paddingY - top;
    // The gaps are taken off first and the rest is split evenly. With 3 chips in a 460 px header
    // that is (460 - 12) / 3, about 149.33 each, with left edges near 10, 165.33 and 320.67.
    const double width = (header.width() - chipSpacing * (shownChips_ - 1)) / shownChips_;
    for (int i = 0; i < shownChips_; ++i) {
        const double left = header.left() + i * (width + chipSpacing);
        // toAlignedRect rounds outwards to whole pixels, which would eat into the gaps, so every
        // chip but the last gives up one pixel on the right. In the example above the first chip
        // covers 10 to 159.33, is widened to 160 and trimmed to 159; the last one keeps its full
        // width to stay flush with the header's right edge.
        chips_[static_cast<std::size_t>(i)]->setGeometry(
            QRectF(left, top, width, height).toAlignedRect().adjusted(0, 0, i + 1 < shownChips_ ? -1 : 0, 0));
    }
}

void FlightSnapshotPanel::resizeEvent(QResizeEvent* event)
{
    layoutChildren();
    QWidget::resizeEvent(event);
}

void FlightSnapshotPanel::enterEvent(QEnterEvent* event)
{
    emit hoverChanged(true);
    QWidget::enterEvent(event);
}

void FlightSnapshotPanel::leaveEvent(QEvent* event)
{
    emit hoverChanged(false);
    QWidget::leaveEvent(event);
}

void FlightSnapshotPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds(rect());
    const bool pinned = content_.isPinned;
    // The hash is built from the accent and the pin flag, the two content values the callback
    // draws with. If the drawing comes to depend on another value, that value belongs in the hash
    // as well.
    chrome_.paint(painter, bounds, qHashMulti(0, content_.accent.rgba(), pinned),
                  [&](QPainter& surface, const QRectF& area) {
                      surface.setRenderHint(QPainter::Antialiasing);
                      surface.fillPath(Glass::roundedRect(area, 12), Theme::withOpacity(content_.accent, 0.08));
                      Glass::strokeInside(surface, area, 12,
                                          Theme::withOpacity(content_.accent, pinned ? 0.45 : 0.25), pinned ? 1.1 : 0.9);
                  });
    painter.setRenderHint(QPainter::Antialiasing);
    const ResolvedLanguage language = store_.lang();
    const QRectF inner = bounds.adjusted(paddingX, paddingY, -paddingX, -paddingY);
    // With no frame the whole inner area holds one symbol and one line of text. Returning here
    // also keeps the header and the empty-row text below from being drawn.
    if (!content_.frame) {
        const double symbol = QFontMetricsF(TextStyles::caption()).ascent();
        Symbols::paint(painter, QRectF(inner.left(), inner.top(), symbol, inner.height()),
                       QString::fromLatin1(recordingSymbol), Theme::secondaryLabel(), symbol);
        drawLine(painter, inner.adjusted(symbol + stackSpacing, 0, 0, 0), TextStyles::caption(), Theme::secondaryLabel(),
                 FlightSnapshotText::recording(language));
        return;
    }

    const QRectF header = headerRect();
    const FlightSnapshotText::State state = FlightSnapshotText::state(content_.isPinned, content_.isLiveDefault);
    const QString label = headerText();
    const double labelSymbol = QFontMetricsF(stateFont()).ascent();
    double x = header.left();
    QColor labelColor = content_.accent;
    if (state == FlightSnapshotText::State::live) {
        // Live is marked by a 7 px dot centred on the header, followed by a 6 px gap, so the label
        // starts 13 px in, at x 23. The other two states draw a symbol instead, as large as the
        // label font's ascent.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::liveGreen());
        painter.drawEllipse(QRectF(x, header.center().y() - 3.5, 7, 7));
        x += 7 + 6;
        labelColor = Theme::primaryLabel();
    } else {
        Symbols::paint(painter, QRectF(x, header.top(), labelSymbol, header.height()),
                       state == FlightSnapshotText::State::pinned ? QStringLiteral("pin.fill") : QStringLiteral("clock"),
                       content_.accent, labelSymbol);
        x += labelSymbol + symbolSpacing;
    }
    // The header texts end 4 px before the unpin button when it is visible, otherwise at the
    // header's edge.
    const double right = unpin_->isVisible() ? unpin_->geometry().left() - 4 : header.right();
    // The extra pixel keeps a fractional text width from causing an ellipsis, and the inner max
    // keeps the room from going negative in a narrow panel. Live at width 480, a label measuring
    // 300 gets 301 px from x 23, so the summary starts at 23 + 301 + 8 = 332 and has 138 px left.
    const double labelWidth = std::min(textWidth(stateFont(), label) + 1, std::max(right - x, 0.0));
    drawLine(painter, QRectF(x, header.top(), labelWidth, header.height()), stateFont(), labelColor, label);
    x += labelWidth + stackSpacing;
    // The label has priority: the summary takes the remaining room and is dropped entirely when 8
    // px or less is left.
    if (right - x > 8)
        drawLine(painter, QRectF(x, header.top(), right - x, header.height()), summaryFont(), Theme::secondaryLabel(),
                 summaryText());

    // The message takes the place of the chip row, so its top and height repeat the arithmetic of
    // layoutChildren.
    if (shownChips_ == 0) {
        const double top = header.bottom() + stackSpacing;
        drawLine(painter, QRectF(header.left(), top, header.width(), bounds.height() - paddingY - top),
                 TextStyles::caption2(), Theme::secondaryLabel(), FlightSnapshotText::noProcesses(language));
    }
}

FlightProcessChip::FlightProcessChip(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

// Replaces everything the chip shows in one call; the pid is a separate public field that the
// panel sets itself. The texts arrive already formatted and translated.
void FlightProcessChip::setProcess(QString name, QString value, bool alive, QColor accent, QString exitedBadge)
{
    name_ = std::move(name);
    value_ = std::move(value);
    alive_ = alive;
    accent_ = std::move(accent);
    exitedBadge_ = std::move(exitedBadge);
    // A disabled QAbstractButton does not emit clicked, so the chip of an ended process cannot
    // start a jump.
    setEnabled(alive);
    setAccessibleName(name_);
    setAccessibleDescription(value_);
    update();
}

void FlightProcessChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(Glass::roundedRect(bounds, 8), Theme::withOpacity(Theme::primaryLabel(), alive_ ? 0.05 : 0.025));
    const QRectF inner = bounds.adjusted(8, 5, -8, -5);
    const QFont valueFont = TextStyles::caption2(QFont::Bold);
    // The value is measured before the name and may take at most half the inner width, so a long
    // value cannot push the name out.
    const double valueWidth = std::min(textWidth(valueFont, value_) + 1, inner.width() / 2);
    drawLine(painter, QRectF(inner.right() - valueWidth, inner.top(), valueWidth, inner.height()), valueFont,
             alive_ ? accent_ : Theme::secondaryLabel(), value_, Qt::AlignRight | Qt::AlignVCenter);

    double nameRight = inner.right() - valueWidth - 2;
    QRectF badge;
    if (!alive_) {
        // The badge adds 4 px on each side of its text and 1 px above and below. Its width plus a
        // 5 px gap is reserved now, but its x stays 0 until the name's width is known.
        const QSizeF badgeSize(textWidth(badgeFont(), exitedBadge_) + 8, QFontMetricsF(badgeFont()).height() + 2);
        nameRight -= badgeSize.width() + 5;
        badge = QRectF(QPointF(0, inner.center().y() - badgeSize.height() / 2), badgeSize);
    }
    const QFont nameFont = TextStyles::caption(QFont::Medium);
    // The name takes just the width it needs, so the badge follows it directly. In a 149 px chip
    // the inner area runs from 8 to 141: a 40 px value puts nameRight at 99, a 28 px badge lowers
    // it to 66, and the name gets up to 58 px. The badge then spans 71 to 99. The max keeps the
    // upper bound of clamp from falling below 0, which clamp requires.
    const double nameWidth = std::clamp(textWidth(nameFont, name_) + 1, 0.0, std::max(nameRight - inner.left(), 0.0));
    drawLine(painter, QRectF(inner.left(), inner.top(), nameWidth, inner.height()), nameFont, Theme::primaryLabel(),
             name_);
    if (!alive_) {
        badge.moveLeft(inner.left() + nameWidth + 5);
        painter.fillPath(Glass::capsule(badge), Theme::withOpacity(Theme::primaryLabel(), 0.08));
        drawLine(painter, badge, badgeFont(), Theme::secondaryLabel(), exitedBadge_, Qt::AlignCenter);
    }
}

}
