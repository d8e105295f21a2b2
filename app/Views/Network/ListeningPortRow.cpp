/*
 * Paints one socket's cells by hand and lays real buttons over the right end of the row. setEntry
 * stores the new data and asks for a repaint only when something shown differs. The first paint
 * schedules ensureButtons for the next event loop turn; after that applyButtonTexts and
 * placeButtons keep the buttons in step with language, entry and width. Throughout, a non-null
 * force_ means that all five buttons exist. Clicks and context menu requests leave as signals
 * carrying the stored entry, so the row carries out no action itself.
 */
#include "app/Views/Network/ListeningPortRow.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "core/Formatting/LocalizedText.hpp"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orvantis {

namespace {

constexpr int paddingY = 6;
constexpr int buttonSpacing = 5;
constexpr int iconSize = 18;

// The fonts live in functions so that measuring and drawing use the same one; a cell measured with
// another font would be cut or misplaced.
QFont portFont() { return TextStyles::subheadline(QFont::Bold); }
QFont protocolFont() { return TextStyles::system(10, QFont::Bold); }
QFont nameFont() { return TextStyles::subheadline(QFont::Medium); }
QFont badgeFont() { return TextStyles::system(10, QFont::DemiBold); }

}

ListeningPortRow::ListeningPortRow(QWidget* parent)
    : QWidget(parent)
{
    // The height depends on fonts and constants, not on the entry, so it can be fixed before
    // setEntry is first called.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void ListeningPortRow::ensureButtons()
{
    // Several paints can queue this call before the first one runs, and an accessor may get here
    // earlier still. The test keeps a second set from being made; force_ is assigned last, so it
    // stands for the whole set.
    if (force_ != nullptr)
        return;
    const QFont buttonFont = TextStyles::caption2(QFont::DemiBold);
    browser_ = new GlassButton(QStringLiteral("safari"), buttonFont, this);
    browser_->setText(QStringLiteral("WWW"));
    curl_ = new GlassButton(QStringLiteral("terminal"), buttonFont, this);
    curl_->setText(QStringLiteral("curl"));
    process_ = new GlassButton(QStringLiteral("info.circle"), buttonFont, this);
    end_ = new GlassButton(QString(), buttonFont, this);
    force_ = new ProminentGlassButton(QStringLiteral("xmark.octagon.fill"), buttonFont, Theme::criticalCoral(), this);
    const auto wire = [this](QAbstractButton* button, NetworkPageModel::PortAction action) {
        // entry_ is read at the moment of the click, so a button wired once still reports the
        // newest entry.
        connect(button, &QAbstractButton::clicked, this, [this, action] { emit actionRequested(action, entry_); });
        // A child added to a parent already on screen stays hidden until it is shown, and
        // placeButtons skips hidden buttons.
        button->show();
    };
    wire(browser_, NetworkPageModel::PortAction::openInBrowser);
    wire(curl_, NetworkPageModel::PortAction::copyCurl);
    wire(process_, NetworkPageModel::PortAction::openInProcesses);
    wire(end_, NetworkPageModel::PortAction::endTask);
    wire(force_, NetworkPageModel::PortAction::forceQuit);
    // Must follow the wiring, which shows all five: this hides the two web buttons again when the
    // port is not likely HTTP.
    applyButtonTexts();
}

// Like the other four accessors, makes the whole set if needed, so the result is not null even for
// a row that was never painted.
QAbstractButton* ListeningPortRow::browserButton()
{
    ensureButtons();
    return browser_;
}

QAbstractButton* ListeningPortRow::curlButton()
{
    ensureButtons();
    return curl_;
}

QAbstractButton* ListeningPortRow::processButton()
{
    ensureButtons();
    return process_;
}

QAbstractButton* ListeningPortRow::endButton()
{
    ensureButtons();
    return end_;
}

QAbstractButton* ListeningPortRow::forceButton()
{
    ensureButtons();
    return force_;
}

bool ListeningPortRow::setEntry(const ListeningPortEntry& entry, const NetworkPageModel::PortRow& row,
                                ResolvedLanguage language)
{
    // The display texts are compared one by one. A text added to PortRow and drawn here has to
    // join this list, or its changes will not be repainted.
    const bool sameRow = row.port == row_.port && row.protocol == row_.protocol && row.bindAddress == row_.bindAddress &&
                         row.processName == row_.processName && row.pid == row_.pid &&
                         row.containerName == row_.containerName && row.likelyHttp == row_.likelyHttp;
    // A null icon counts as changed, so a lookup that gave nothing is tried again on the next
    // call.
    const bool sameIcon = entry.executablePath == entry_.executablePath && entry.isGUIApp == entry_.isGUIApp && !icon_.isNull();
    // These two tests compare with the old entry_ and so must run before it is replaced below.
    if (entry.processName != entry_.processName || foldedName_.empty())
        foldedName_ = localized_text::caseFolded(entry.processName);
    if (entry.bindAddress != entry_.bindAddress || foldedBind_.empty())
        foldedBind_ = localized_text::caseFolded(entry.bindAddress);
    // Stored even when the row looks the same, because clicks and the menu send entry_, including
    // fields that are not shown.
    entry_ = entry;
    if (sameRow && sameIcon && language == language_)
        return false;
    row_ = row;
    language_ = language;
    if (!sameIcon)
        icon_ = AppIconCache::shared().icon(QString::fromStdString(entry.executablePath), entry.isGUIApp);
    setAccessibleName(row.port + QLatin1Char(' ') + row.protocol + QLatin1Char(' ') + row.bindAddress + QLatin1Char(' ') +
                      row.processName + QStringLiteral(" PID ") + row.pid);
    // Without buttons there is nothing to update; ensureButtons will apply the row_ and language_
    // stored here.
    if (force_ != nullptr)
        applyButtonTexts();
    update();
    return true;
}

void ListeningPortRow::applyButtonTexts()
{
    const std::uint16_t port = entry_.port;
    browser_->setVisible(row_.likelyHttp);
    curl_->setVisible(row_.likelyHttp);
    browser_->setToolTip(NetworkPageModel::browserToolTip(port, language_));
    browser_->setAccessibleName(NetworkPageModel::browserAccessibleName(port, language_));
    curl_->setToolTip(NetworkPageModel::curlToolTip(port, language_));
    curl_->setAccessibleName(NetworkPageModel::curlAccessibleName(port, language_));
    process_->setToolTip(NetworkPageModel::openInProcesses(language_));
    process_->setAccessibleName(NetworkPageModel::openInProcesses(language_));
    end_->setLabel(NetworkPageModel::endLabel(language_));
    force_->setToolTip(NetworkPageModel::forceQuitToolTip(language_));
    force_->setAccessibleName(NetworkPageModel::forceQuitToolTip(language_));
    // Another language can change a label's width, and a hidden button gives up its room, so the
    // positions are worked out again.
    placeButtons();
}

// The content height is measured once and kept for the whole run, so all rows agree on it.
// ListeningPortRows relies on that when it measures a single row for the whole table.
QSize ListeningPortRow::sizeHint() const
{
    // Buttons are a caption-2 line plus 3 above and below.
    static const int content = std::max({QFontMetrics(portFont()).height(), iconSize,
                                         static_cast<int>(std::ceil(QFontMetricsF(TextStyles::caption2(QFont::DemiBold)).height() + 6))});
    // The fixed columns take 72 + 58 + 118 + 64 + 304 = 616, five gaps 50, the padding 20 and the
    // process column 160, which makes 846.
    return {PortColumns::port + PortColumns::protocol + PortColumns::bindAddress + PortColumns::pid +
                PortColumns::actions + 5 * PortColumns::spacing + 2 * PortColumns::paddingX + 160,
            content + 2 * paddingY};
}

QSize ListeningPortRow::minimumSizeHint() const { return {200, sizeHint().height()}; }

void ListeningPortRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

// Walks from the right edge to the left. At width 846 x starts at 836; a last button 60 wide lands
// at 776, and the next one ends at 771.
void ListeningPortRow::placeButtons()
{
    if (force_ == nullptr)
        return;
    // Natural widths, right-aligned in the actions column; never compressed.
    int x = width() - PortColumns::paddingX;
    // Listed from right to left, so on screen the order is browser, curl, process, end, force.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(force_), static_cast<QAbstractButton*>(end_),
                                    static_cast<QAbstractButton*>(process_), static_cast<QAbstractButton*>(curl_),
                                    static_cast<QAbstractButton*>(browser_)}) {
        // isHidden tells whether this button itself was hidden. isVisible would also be false
        // while a parent is off screen, and then no button would be placed.
        if (button->isHidden())
            continue;
        const QSize size = button->sizeHint();
        x -= size.width();
        button->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        x -= buttonSpacing;
    }
}

// The buttons wait for the next turn so that no child widgets are added and shown in the middle of
// a paint. With the row as the timer's context, the call is dropped if the row is deleted first.
void ListeningPortRow::paintEvent(QPaintEvent*)
{
    // In view for the first time: the buttons come now, never for rows that stay out of sight.
    if (force_ == nullptr)
        QTimer::singleShot(0, this, &ListeningPortRow::ensureButtons);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(Glass::roundedRect(bounds, 8), Theme::withOpacity(Theme::primaryLabel(), 0.025));
    const QColor accent = entry_.isTCP ? Theme::netDown() : Theme::netUp();
    const double h = bounds.height();
    double x = PortColumns::paddingX;
    painter.setFont(portFont());
    painter.setPen(accent);
    painter.drawText(QRectF(x, 0, PortColumns::port, h), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(portFont()).elidedText(row_.port, Qt::ElideRight, PortColumns::port));
    x += PortColumns::port + PortColumns::spacing;

    const QFontMetricsF protocolMetrics(protocolFont());
    // The capsule hugs its text with 7 at each side, while x below moves on by the full column
    // width, so the next cell stays under its title.
    const QRectF capsule(x, (h - protocolMetrics.height() - 4) / 2, protocolMetrics.horizontalAdvance(row_.protocol) + 14,
                         protocolMetrics.height() + 4);
    painter.fillPath(Glass::capsule(capsule), Theme::withOpacity(accent, 0.14));
    painter.setFont(protocolFont());
    painter.drawText(capsule, Qt::AlignCenter, row_.protocol);
    x += PortColumns::protocol + PortColumns::spacing;

    painter.setFont(TextStyles::caption());
    painter.setPen(Theme::secondaryLabel());
    painter.drawText(QRectF(x, 0, PortColumns::bindAddress, h), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(TextStyles::caption()).elidedText(row_.bindAddress, Qt::ElideMiddle, PortColumns::bindAddress));
    x += PortColumns::bindAddress + PortColumns::spacing;

    // The process column ends where the fixed columns on the right begin. At width 846 this is 846
    // - 10 - 304 - 10 - 64 - 10 = 448; x is 288 by now, which leaves 160.
    const double processRight = width() - PortColumns::paddingX - PortColumns::actions - PortColumns::spacing -
                                PortColumns::pid - PortColumns::spacing;
    double room = std::max(processRight - x, 0.0);
    // The icon cannot be elided, so a clip keeps it inside a narrow column. The state is saved
    // because the pid is drawn outside this clip.
    painter.save();
    painter.setClipRect(QRectF(x, 0, room, h));
    if (!icon_.isNull())
        painter.drawPixmap(QRectF(x, (h - iconSize) / 2, iconSize, iconSize), icon_, QRectF(icon_.rect()));
    double nameX = x + iconSize + 8;
    room = std::max(processRight - nameX, 0.0);
    double badgeWidth = 0;
    const QFontMetricsF badgeMetrics(badgeFont());
    // The badge gets at most half of what the icon leaves: of 134, no more than 67. The name then
    // keeps at least 134 - 67 - 8 = 59.
    if (row_.containerName)
        badgeWidth = std::min(badgeMetrics.horizontalAdvance(*row_.containerName) + 12, room / 2);
    const QFontMetricsF nameMetrics(nameFont());
    const double nameRoom = std::max(room - (badgeWidth > 0 ? badgeWidth + 8 : 0), 0.0);
    const QString name = nameMetrics.elidedText(row_.processName, Qt::ElideRight, nameRoom);
    painter.setFont(nameFont());
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(nameX, 0, nameRoom, h), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (row_.containerName && badgeWidth > 0) {
        // Placed after the name as drawn, not at the column's edge, so it follows a short name
        // closely; an elided name fits nameRoom, which leaves the badge its place.
        const QRectF badge(nameX + nameMetrics.horizontalAdvance(name) + 8, (h - badgeMetrics.height() - 4) / 2, badgeWidth,
                           badgeMetrics.height() + 4);
        painter.fillPath(Glass::capsule(badge), Theme::withOpacity(Theme::ramApp(), 0.14));
        painter.setFont(badgeFont());
        painter.setPen(Theme::ramApp());
        painter.drawText(badge, Qt::AlignCenter, badgeMetrics.elidedText(*row_.containerName, Qt::ElideRight, badgeWidth - 12));
    }
    painter.restore();

    painter.setFont(TextStyles::caption());
    painter.setPen(Theme::secondaryLabel());
    // At width 846 the cell runs from 458 to 522, one gap before the actions column at 532.
    painter.drawText(QRectF(processRight + PortColumns::spacing, 0, PortColumns::pid, h), Qt::AlignRight | Qt::AlignVCenter,
                     row_.pid);
}

void ListeningPortRow::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuRequested(entry_, event->globalPos());
    // Accepting the event keeps it from going on to the parent widgets.
    event->accept();
}

}
