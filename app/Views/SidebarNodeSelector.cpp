/*
 * Paints a clickable block that names the current machine and its connection, and fills the menu
 * that switches between machines. It keeps no machine state of its own: painting, menu building
 * and text lookup read the TelemetryStore afresh, and the store's change signals only schedule a
 * repaint, a new size or new texts. A click goes through openMenu to the menu, whose aboutToShow
 * signal rebuilds the entries before they appear. A chosen entry only calls the store, so the
 * block changes when the store signals back. Painting, hit testing and menu placement share
 * labelRect, which keeps them in agreement.
 */
#include "app/Views/SidebarNodeSelector.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/ChromeTexts.hpp"
#include "app/Views/MainWindowToolbar.hpp"

#include <QMenu>
#include <QPainter>

namespace orvantis {

namespace {

constexpr double radius = 12;
// Size of the block in a collapsed sidebar. sizeHint asks for 16 more in width, 54 + 16 = 70, so
// labelRect centres the block with 8 free on each side.
constexpr QSizeF collapsedLabel{54, 42};
constexpr double expandedHeight = 48;


}

SidebarNodeSelector::SidebarNodeSelector(TelemetryStore& store, QWidget* parent)
    : HoverButton(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("nodeSelector"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("nodeMenu"));
    // aboutToShow fires just before the menu is shown, so the check marks and the host list match
    // the store at that moment, and store changes need no menu update of their own.
    connect(menu_, &QMenu::aboutToShow, this, &SidebarNodeSelector::rebuildMenu);
    connect(this, &QAbstractButton::clicked, this, &SidebarNodeSelector::openMenu);

    // update() only queues a paint, so several store signals in one pass of the event loop end in
    // a single repaint.
    const auto repaint = [this] { update(); };
    connect(&store_, &TelemetryStore::connectionStateChanged, this, repaint);
    connect(&store_, &TelemetryStore::activeRemoteHostIDChanged, this, repaint);
    connect(&store_, &TelemetryStore::savedRemoteHostsChanged, this, repaint);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, &SidebarNodeSelector::refreshTexts);
    // Collapsing changes sizeHint as well as the drawing. Without updateGeometry the layout would
    // keep the old size and only the picture would change.
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, [this] {
        updateGeometry();
        update();
    });
    refreshTexts();
}

bool SidebarNodeSelector::isRemote() const
{
    return store_.activeRemoteHostID().has_value();
}

QString SidebarNodeSelector::nameText() const
{
    // A host's display name is outside text and goes through OutsideText::plain before it is
    // shown; the local name is one of the program's own strings.
    if (const auto host = store_.activeRemoteHost())
        return OutsideText::plain(host->displayName);
    return qText(store_.text("Ten komputer", "This Computer"));
}

void SidebarNodeSelector::refreshTexts()
{
    // Qt stores the tooltip and the accessible name as finished strings, so unlike the painted
    // texts they have to be set again when the language changes.
    setToolTip(qText(store_.text("Przełącz węzeł: Ten komputer lub zdalny serwer SSH (⌘K)",
        "Switch node: This Computer or remote SSH server (⌘K)")));
    setAccessibleName(qText(store_.text("Wybierz komputer lub serwer SSH", "Select computer or SSH server")));
    // The painted name and subtitle depend on the language too and are composed again by this
    // repaint.
    update();
}

void SidebarNodeSelector::rebuildMenu()
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // openings don't pile up entries or handlers.
    menu_->clear();
    const QColor color = Theme::primaryLabel();
    const bool remote = isRemote();
    QAction* local = menu_->addAction(symbolIcon(remote ? QStringLiteral("laptopcomputer") : QStringLiteral("checkmark"), color),
        qText(store_.text("Ten komputer (Lokalnie)", "This Computer (Local)")));
    local->setObjectName(QStringLiteral("nodeLocal"));
    // The data repeats the symbol's name, because the name can't be read back from the finished
    // icon. It must be chosen by the same condition as the icon above.
    local->setData(remote ? QStringLiteral("laptopcomputer") : QStringLiteral("checkmark"));
    connect(local, &QAction::triggered, this, [this] { store_.switchToLocal(); });
    const auto& hosts = store_.savedRemoteHosts();
    if (!hosts.empty())
        menu_->addSeparator();
    for (const RemoteHostConfig& host : hosts) {
        // While the local machine is active the optional ID is empty and equals no host's ID, so
        // no host gets the check mark and the local entry has it instead.
        const bool active = store_.activeRemoteHostID() == host.id;
        QAction* entry = menu_->addAction(
            symbolIcon(active ? QStringLiteral("checkmark") : QStringLiteral("server.rack"), color),
            OutsideText::title(host.displayName + " (" + host.sshDestination() + ")"));
        entry->setObjectName(QStringLiteral("nodeHost"));
        entry->setData(active ? QStringLiteral("checkmark") : QStringLiteral("server.rack"));
        // The host is captured by value: the loop variable refers into the store's list, which may
        // change before the entry is triggered.
        connect(entry, &QAction::triggered, this, [this, host] { store_.connectToRemoteHost(host); });
    }
    menu_->addSeparator();
    QAction* manage = menu_->addAction(symbolIcon(QStringLiteral("plus.circle"), color),
        qText(store_.text("Zarządzaj hostami SSH…", "Manage SSH Hosts…")));
    manage->setObjectName(QStringLiteral("nodeManage"));
    manage->setData(QStringLiteral("plus.circle"));
    connect(manage, &QAction::triggered, this, [this] { store_.setIsHostSheetPresented(true); });
}

void SidebarNodeSelector::openMenu()
{
    // popup returns at once instead of waiting for a choice. The menu opens 4 below the painted
    // block: expanded, the block's lower left corner is (10, 48), so the menu starts at (10, 52)
    // in this widget's coordinates.
    menu_->popup(mapToGlobal(labelRect().bottomLeft().toPoint() + QPoint(0, 4)));
}

QSize SidebarNodeSelector::sizeHint() const
{
    // Gives 70 by 42 when collapsed and 236 by 48 when expanded. The value depends on the store,
    // which is why the collapse signal calls updateGeometry.
    if (store_.isSidebarCollapsed())
        return QSize(int(collapsedLabel.width()) + 16, int(collapsedLabel.height()));
    return QSize(256 - 20, int(expandedHeight));
}

QRectF SidebarNodeSelector::labelRect() const
{
    if (store_.isSidebarCollapsed())
        return QRectF(QPointF((width() - collapsedLabel.width()) / 2, 0), collapsedLabel);
    // The block follows the widget's real width, less 10 on each side: 236 wide gives a block of
    // 216.
    return QRectF(10, 0, width() - 20, expandedHeight);
}

bool SidebarNodeSelector::hitButton(const QPoint& position) const
{
    // Only the rounded shape takes clicks; the side margins and the cut corners don't, although
    // they belong to the widget.
    return Glass::roundedRect(labelRect(), radius).contains(position);
}

void SidebarNodeSelector::paintEvent(QPaintEvent*)
{
    const bool remote = isRemote();
    const bool collapsed = store_.isSidebarCollapsed();
    const RemoteConnectionState& state = store_.connectionState();
    // Name and subtitle also make up the accessible description. It is compared first, so that
    // repaints with the same texts don't set it again.
    const QString name = nameText();
    const QString subtitle = OutsideText::plain(nodeSubtitle(state, store_.lang()));
    // What a screen reader says with the name: the machine and its connection.
    if (const QString value = name + QStringLiteral(", ") + subtitle; accessibleDescription() != value)
        setAccessibleDescription(value);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label = labelRect();
    const auto shape = Glass::roundedRect(label, radius);
    Glass::paintGlass(painter, shape, Theme::cpuUser(), remote ? 0.24 : 0, interaction());
    const QColor border = remote ? Theme::withOpacity(Theme::cpuUser(), collapsed ? 0.45 : 0.5)
                                 : Theme::withOpacity(Theme::primaryLabel(), collapsed ? 0.18 : 0.2);
    Glass::strokeInside(painter, label, radius, border, 1);

    const QString machine = remote ? QStringLiteral("server.rack") : QStringLiteral("laptopcomputer");
    const QColor status = nodeStatusColor(state);
    // The collapsed form has no room for texts: it draws the machine symbol above a status dot and
    // a chevron, then returns before the expanded layout.
    if (collapsed) {
        const QColor symbolColor = remote ? Theme::cpuUser() : Theme::primaryLabel();
        const QPointF centre = label.center();
        Symbols::paint(painter, QRectF(centre.x() - 10, label.top() + 6, 20, 18), machine, symbolColor, 16);
        // Centre line of the lower row: top inset 6, symbol height 18, gap 3 and half of the 8
        // high chevron, so 31 below the block's top.
        const double rowY = label.top() + 6 + 18 + 3 + 4;
        painter.setPen(Qt::NoPen);
        painter.setBrush(status);
        // The dot covers -9 to -3 from the centre and the chevron +1 to +9, which keeps the pair
        // centred with a gap of 4.
        painter.drawEllipse(QPointF(centre.x() - 6, rowY), 3, 3);
        Symbols::paint(painter, QRectF(centre.x() + 1, rowY - 4, 8, 8), QStringLiteral("chevron.up.chevron.down"),
            Theme::secondaryLabel(), 8);
        return;
    }
    const QRectF row = label.adjusted(10, 8, -10, -8);
    Symbols::paint(painter, QRectF(row.left(), row.center().y() - 10, 20, 20), machine,
        remote ? Theme::cpuUser() : Theme::secondaryLabel(), 15);
    const QRectF chevron(row.right() - 22, row.center().y() - 11, 22, 22);
    painter.fillPath(Glass::roundedRect(chevron, 7), Theme::withOpacity(Theme::primaryLabel(), 0.08));
    Symbols::paint(painter, chevron, QStringLiteral("chevron.up.chevron.down"),
        Theme::withOpacity(Theme::primaryLabel(), 0.75), 11);

    // The texts start after the 20 wide symbol and a gap of 9 and stop 4 before the chevron. In a
    // widget 236 wide the row runs from 20 to 216 and the chevron starts at 194, so the text
    // starts at 49 and is 141 wide.
    const double textLeft = row.left() + 20 + 9;
    // Clamped because a very narrow widget would otherwise give a negative width to the text
    // rectangle and the eliding.
    const double textWidth = std::max(0.0, chevron.left() - 4 - textLeft);
    const QFont nameFont = TextStyles::subheadline(QFont::DemiBold);
    const QFont subtitleFont = TextStyles::caption2();
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double subtitleHeight = QFontMetricsF(subtitleFont).height();
    // Centres both lines as one group with a gap of 2: heights of 16 and 12 make 30, so the name
    // starts 15 above the row's centre.
    const double top = row.center().y() - (nameHeight + 2 + subtitleHeight) / 2;
    painter.setFont(nameFont);
    painter.setPen(Theme::primaryLabel());
    painter.drawText(QRectF(textLeft, top, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(nameFont).elidedText(name, Qt::ElideRight, textWidth));
    const double subtitleY = top + nameHeight + 2;
    // The dot is filled without an outline; left in place, the name's pen would draw a ring around
    // it. The subtitle then needs a pen again.
    painter.setPen(Qt::NoPen);
    painter.setBrush(status);
    painter.drawEllipse(QPointF(textLeft + 3, subtitleY + subtitleHeight / 2), 3, 3);
    painter.setFont(subtitleFont);
    painter.setPen(Theme::secondaryLabel());
    // Leaves 6 for the dot and 5 as a gap. The width below loses the same 11, so the subtitle ends
    // where the name's space ends.
    const double subtitleLeft = textLeft + 6 + 5;
    const double subtitleWidth = std::max(0.0, textLeft + textWidth - subtitleLeft);
    painter.drawText(QRectF(subtitleLeft, subtitleY, subtitleWidth, subtitleHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(subtitleFont).elidedText(subtitle, Qt::ElideRight, subtitleWidth));
}

}
