/*
 * Draws the page list as a column of buttons that read everything from the store and write back
 * only the selected page. Each row holds a snapshot of what it shows. Store signals mark all rows
 * stale and schedule one shared refresh, in which a row composes a new snapshot, compares it with
 * the old one and asks to repaint only the parts that differ. A paint event that comes earlier
 * does the composing itself. The rows share the text caches owned by the list, and a change of the
 * collapsed state goes around the scheduled refresh, as it alters the layout too.
 */
#include "app/Views/SidebarNavList.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/OutsideText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/ChromeAccessibility.hpp"
#include "app/Views/ChromeTexts.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Components/SparklineCanvas.hpp"

#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace orvantis {

namespace {

// Used for the drawn background and for the click test alike, so that the row reacts exactly where
// its shape is.
constexpr double radius = 14;
constexpr QSizeF collapsedTile{54, 48};
constexpr double expandedHeight = 50;


}

// The text caches are held by reference and belong to the list, so they must exist for as long as
// the row paints.
SidebarNavRow::SidebarNavRow(TelemetryStore& store, NavSection section, SidebarRowTexts& texts, QWidget* parent)
    : HoverButton(parent)
    , store_(store)
    , section_(section)
    , texts_(texts)
{
    setObjectName(QStringLiteral("navRow-") + qText(navigationKey(section)));
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key only; a mouse click selects the page without moving the keyboard
    // focus.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { store_.setSelectedSection(section_); });
}

bool SidebarNavRow::isSelected() const
{
    return store_.selectedSection() == section_;
}

// Read from the store at the time of the call and not from the snapshot, so it can be ahead of
// what is painted.
QString SidebarNavRow::helpText() const
{
    return qText(localizedTitle(section_, store_.lang())) + QStringLiteral(" — ")
        + OutsideText::plain(sidebarSubtitle(section_, store_));
}

QSize SidebarNavRow::sizeHint() const
{
    if (store_.isSidebarCollapsed())
        return QSize(int(collapsedTile.width()), int(collapsedTile.height()));
    // The 20 taken off are the list's two side margins of 10, so an expanded row of 236 fits a
    // sidebar of 256. As minimumSizeHint returns the same size, the layout does not squeeze the
    // row below it.
    return QSize(256 - 20, int(expandedHeight));
}

QRectF SidebarNavRow::labelRect() const
{
    // Collapsed, the tile keeps its size and is centred: a row of width 70 puts its left edge at
    // (70 - 54) / 2 = 8.
    if (store_.isSidebarCollapsed())
        return QRectF(QPointF((width() - collapsedTile.width()) / 2, 0), collapsedTile);
    return QRectF(rect());
}

// Clicks in the cut-off corners, or beside the tile in a wider collapsed row, do not count as
// hits.
bool SidebarNavRow::hitButton(const QPoint& position) const
{
    return Glass::roundedRect(labelRect(), radius).contains(position);
}

SidebarNavRow::Shown SidebarNavRow::compose() const
{
    // A figure that does not belong to the current form stays empty, as does the sparkline of a
    // page without values; the painting and the comparison rely on that.
    Shown shown;
    shown.title = qText(localizedTitle(section_, store_.lang()));
    shown.subtitle = OutsideText::plain(sidebarSubtitle(section_, store_));
    shown.selected = isSelected();
    shown.collapsed = store_.isSidebarCollapsed();
    // Each form composes only the figure it draws.
    if (shown.collapsed)
        shown.badge = compactBadge(section_, store_);
    else if (auto spark = sidebarSparkValues(section_, store_))
        shown.spark = std::move(*spark);
    return shown;
}

bool SidebarNavRow::recompose()
{
    if (!stale_)
        return false;
    // Cleared even if the new snapshot turns out equal, so the store is not read again until the
    // next signal. The first composition differs from the empty snapshot through its title and is
    // reported as a change.
    stale_ = false;
    Shown next = compose();
    if (next == shown_)
        return false;
    shown_ = std::move(next);
    // The title is what a screen reader names the row; the figure is its description.
    if (accessibleName() != shown_.title)
        setAccessibleName(shown_.title);
    if (accessibleDescription() != shown_.subtitle)
        setAccessibleDescription(shown_.subtitle);
    if (const QString help = OutsideText::toolTip(shown_.title + QStringLiteral(" — ") + shown_.subtitle);
        toolTip() != help)
        setToolTip(help);
    return true;
}

// For a row of 236 by 50 the content runs from x = 10 to 226. The icon takes 10 to 32 and the text
// starts at 42. With a sparkline at 188 to 226 the text ends at 184 and is 142 wide; without one
// it is 184 wide.
SidebarNavRow::Parts SidebarNavRow::parts(bool withSpark) const
{
    Parts parts;
    const QRectF row = labelRect().adjusted(10, 9, -10, -9);
    parts.icon = QRectF(row.left(), row.center().y() - 11, 22, 22);
    double right = row.right();
    if (withSpark) {
        parts.spark = QRectF(row.right() - 38, row.center().y() - 11, 38, 22);
        right = parts.spark.left() - 4;
    }
    const double textLeft = row.left() + 22 + 10;
    // In a very narrow row the text's right end would fall left of its start, so the width stops
    // at 0.
    const double textWidth = std::max(0.0, right - textLeft);
    // The height of the normal title is used for a selected row as well, so selecting a page does
    // not shift its lines.
    const double titleHeight = texts_.title.metrics().height();
    const double subtitleHeight = texts_.subtitle.metrics().height();
    const double top = row.center().y() - (titleHeight + 2 + subtitleHeight) / 2;
    parts.title = QRectF(textLeft, top, textWidth, titleHeight);
    parts.subtitle = QRectF(textLeft, top + titleHeight + 2, textWidth, subtitleHeight);
    return parts;
}

void SidebarNavRow::refresh()
{
    // Copied first because recompose overwrites the snapshot, and the comparison below needs both
    // states.
    const Shown before = shown_;
    if (!recompose())
        return;
    // A sample moves the subtitle and the sparkline of an expanded row: only they are drawn again.
    const bool sameFrame = before.title == shown_.title && before.selected == shown_.selected
        && before.collapsed == shown_.collapsed && !shown_.collapsed && before.badge == shown_.badge
        && before.spark.empty() == shown_.spark.empty();
    // A sparkline that appears or goes away changes the width of the texts, and a collapsed tile
    // centres its icon and badge together, so these cases repaint the whole row.
    if (!sameFrame) {
        update();
        return;
    }
    const Parts at = parts(!shown_.spark.empty());
    if (before.subtitle != shown_.subtitle)
        update(at.subtitle.toAlignedRect());
    // The area is 2 pixels wider on each side, so that traces of the old line at its edge are
    // cleared. It stays off the texts: in a row of 236 it starts at 186, and they end at 184.
    if (before.spark != shown_.spark)
        update(at.spark.adjusted(-2, -2, 2, 2).toAlignedRect());
}

void SidebarNavRow::paintEvent(QPaintEvent* event)
{
    // Painted before the refresh after a sample: the part outside this area is drawn next.
    if (recompose())
        update();
    const bool collapsed = shown_.collapsed;
    const bool selected = shown_.selected;
    const QColor accent = sidebarAccent(section_);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF label = labelRect();
    // Under the figures that move every second: drawn once per look and copied.
    if (selected || isHovered()) {
        const Glass::Interaction look = interaction();
        const QColor hover = Theme::withOpacity(Theme::primaryLabel(), 0.05);
        // The key must name everything the cached drawing depends on apart from its size. A value
        // used in the function below but left out here would let an old background be copied.
        const std::size_t key = qHashMulti(0, selected, collapsed, static_cast<int>(look), accent.rgba(), hover.rgba(),
            Theme::isDarkScheme());
        background_.paint(painter, label, key, [&](QPainter& surface, const QRectF& bounds) {
            surface.setRenderHint(QPainter::Antialiasing);
            if (selected)
                Glass::paintGlass(surface, Glass::roundedRect(bounds, radius), accent, collapsed ? 0.28 : 0.24, look);
            else
                surface.fillPath(Glass::roundedRect(bounds, radius), hover);
        });
    }
    const QString icon = qText(systemImage(section_));
    const QColor iconColor = selected ? accent : Theme::secondaryLabel();

    if (collapsed) {
        const auto& badge = shown_.badge;
        const QFont badgeFont = TextStyles::system(10, QFont::DemiBold);
        const double badgeHeight = badge ? QFontMetricsF(badgeFont).height() : 0;
        // Icon and badge are centred as one block. In the tile of 48 with a badge 13 high the
        // block is 18 + 3 + 13 = 34, so the icon starts at 7 and the badge at 28; without a badge
        // the icon starts at 15.
        const double stack = 18 + (badge ? 3 + badgeHeight : 0);
        const double top = label.center().y() - stack / 2;
        Symbols::paint(painter, QRectF(label.center().x() - 9, top, 18, 18), icon, iconColor, 17);
        if (badge) {
            painter.setFont(badgeFont);
            painter.setPen(selected ? Theme::primaryLabel() : Theme::secondaryLabel());
            painter.drawText(QRectF(label.left(), top + 21, label.width(), badgeHeight),
                Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, qText(*badge));
        }
        return;
    }
    // A sample repaints only the subtitle or the sparkline: what lies outside the repainted area is
    // not drawn.
    const QRegion& dirty = event->region();
    // Rounds a part outward to whole pixels just as refresh does, so a part that was asked for
    // there is also drawn here.
    const auto needed = [&dirty](const QRectF& part) { return dirty.intersects(part.toAlignedRect()); };
    const Parts at = parts(!shown_.spark.empty());
    if (needed(at.icon))
        Symbols::paint(painter, at.icon, icon, iconColor, 16);
    if (!shown_.spark.empty() && needed(at.spark))
        SparklineCanvas::paint(painter, at.spark, shown_.spark, {100, accent, false, false, 1.4});
    if (needed(at.title)) {
        painter.setPen(Theme::primaryLabel());
        (selected ? texts_.selectedTitle : texts_.title).drawElided(painter, at.title, Qt::AlignLeft, shown_.title);
    }
    if (needed(at.subtitle)) {
        painter.setPen(Theme::secondaryLabel());
        texts_.subtitle.drawWordsElided(painter, at.subtitle, Qt::AlignLeft, shown_.subtitle);
    }
}

SidebarNavList::SidebarNavList(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
    , texts_(std::make_unique<SidebarRowTexts>())
{
    installChromeAccessibility();
    setObjectName(QStringLiteral("navList"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    // The order of the sections is the order of the rows on screen. The rows are children of the
    // list, and the vector only points to them.
    for (const NavSection section : primarySections) {
        auto* row = new SidebarNavRow(store_, section, *texts_, this);
        rows_.push_back(row);
        column->addWidget(row, 0, Qt::AlignHCenter);
    }
    // A sample sends a dozen of these signals: they mark the rows stale and give one refresh after it.
    refresh_ = new PageRefresh(this, [this] {
        // Goes through all rows, but a row whose snapshot has not changed returns without asking
        // for a repaint.
        for (SidebarNavRow* row : rows_)
            row->refresh();
    });
    // Rows are not matched to signals: all are marked, and the comparison decides. This keeps a
    // row right even if its figure draws on several signals.
    const auto repaint = [this] {
        for (SidebarNavRow* row : rows_)
            row->markStale();
        refresh_->schedule();
    };
    // These connections are what lets a row go stale. A figure that comes to depend on other store
    // data needs its signal added here, or the row keeps showing the old value.
    connect(&store_, &TelemetryStore::historyChanged, this, repaint);
    connect(&store_, &TelemetryStore::processCountChanged, this, repaint);
    connect(&store_, &TelemetryStore::totalThreadCountChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentCPUChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentMemoryChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentGPUChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentDiskChanged, this, repaint);
    connect(&store_, &TelemetryStore::currentNetworkChanged, this, repaint);
    connect(&store_, &TelemetryStore::nvmeSMARTChanged, this, repaint);
    connect(&store_, &TelemetryStore::listeningPortsChanged, this, repaint);
    connect(&store_, &TelemetryStore::hardwareChanged, this, repaint);
    connect(&store_, &TelemetryStore::selectedSectionChanged, this, repaint);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, repaint);
    connect(&store_, &TelemetryStore::isSidebarCollapsedChanged, this, &SidebarNavList::applyCollapsed);
    // Sets the margins and alignments for the state the store has at the start, as no signal
    // announces it.
    applyCollapsed();
}

// Gives null for a section that is not among the primary pages, so callers have to check.
SidebarNavRow* SidebarNavList::row(NavSection section) const
{
    for (SidebarNavRow* row : rows_)
        if (row->section() == section)
            return row;
    return nullptr;
}

void SidebarNavList::applyCollapsed()
{
    const bool collapsed = store_.isSidebarCollapsed();
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->setContentsMargins(collapsed ? 8 : 10, 0, collapsed ? 8 : 10, 0);
    for (SidebarNavRow* row : rows_) {
        // Without an alignment the layout stretches an expanded row over the column's full width;
        // collapsed, the row keeps its own size in the middle. The collapsed column thus needs 54
        // + 2 * 8 = 70 pixels.
        column->setAlignment(row, collapsed ? Qt::AlignHCenter : Qt::Alignment());
        // The size hint has changed with the state, and the layout would otherwise keep the old
        // one. The row is then marked stale before its repaint, so that the paint event composes
        // the new form.
        row->updateGeometry();
        row->markStale();
        row->update();
    }
}

}
