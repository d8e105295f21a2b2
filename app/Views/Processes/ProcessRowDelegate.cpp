/*
 * Draws one table cell at a time straight from the model's row node, without creating widgets.
 * paint fetches the node, gets the column's content rectangle from contentRect and branches by
 * column; the name column goes on to paintName, which places its parts with nameLayout. Figures
 * that depend on display settings are asked from the store at paint time, while ProcessTableCells
 * supplies texts, ratios and colours. The elided lines are kept in a mutable cache, since painting
 * is const. Store and model are held by reference and must outlive the delegate.
 */
#include "app/Views/Processes/ProcessRowDelegate.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/QtText.hpp"
#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/AppIconCache.hpp"
#include "app/Views/Components/HeatMapMetricBadge.hpp"
#include "app/Views/Processes/ProcessTableCells.hpp"
#include "app/Views/Processes/ProcessTableModel.hpp"

#include <QFontMetricsF>
#include <QPainter>

namespace orvantis {

namespace {

constexpr double itemSpacing = 6;
constexpr double badgeHeight = 24;

// A capsule of text that never shortens: the name gives way.
double capsuleWidth(const QString& text, const QFont& font)
{
    // The extra 12 becomes 6 on either side, because paintCapsule centres the text. Measure and
    // paint with the same font, or the text will not fit its capsule.
    return QFontMetricsF(font).horizontalAdvance(text) + 12;
}

// One colour serves both parts: faint as the fill, full strength for the text.
void paintCapsule(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color)
{
    painter.fillPath(Glass::capsule(rect), Theme::withOpacity(color, 0.14));
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, text);
}

}

ProcessRowDelegate::ProcessRowDelegate(TelemetryStore& store, ProcessTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , store_(store)
    , model_(model)
{
}

// The name column takes the rest of its section after leading insets of 8 + 10 = 18. The others
// skip the column spacing and take their fixed width, however wide the section is.
QRectF ProcessRowDelegate::contentRect(ProcessSortColumn column, const QRectF& section)
{
    const double leading = listInset + rowInset;
    if (column == ProcessSortColumn::name)
        return section.adjusted(leading, 0, 0, 0);
    const double width = ProcessTableCells::fixedWidth(column);
    return {section.left() + ProcessTableCells::columnSpacing, section.top(), width, section.height()};
}

// Moves x from left to right past each part. With no indent and content starting at 18, the flat
// mode puts the icon at 18 to 38 and the text at 44; the other modes put the chevron at 18 to 34,
// the icon at 40 to 60 and the text at 66.
ProcessRowDelegate::NameLayout ProcessRowDelegate::nameLayout(const QRectF& content, int depth, ProcessDisplayMode mode)
{
    NameLayout layout;
    double x = content.left();
    const double indent = ProcessTableCells::indentWidth(depth);
    if (indent > 0)
        x += indent + itemSpacing;
    const double middle = content.center().y();
    // The chevron's room is reserved for rows that cannot expand too, so icons of the same depth
    // line up.
    if (mode != ProcessDisplayMode::flat) {
        layout.disclosure = QRectF(x, middle - 9, 16, 18);
        x += 16 + itemSpacing;
    }
    layout.icon = QRectF(x, middle - 10, 20, 20);
    layout.textLeft = x + 20 + itemSpacing;
    return layout;
}

// The height is the same for any content, so a row does not change size when its data does.
QSize ProcessRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {40, rowHeight};
}

// Works backwards from the badges: measures them first, gives the name what is left, then sets the
// capsules right after the text as drawn.
void ProcessRowDelegate::paintName(QPainter& painter, const QRectF& content, const ProcessRowNode& node) const
{
    const ResolvedLanguage language = store_.lang();
    const NameLayout layout = nameLayout(content, node.depth, store_.processDisplayMode());
    // The flat mode leaves the disclosure rectangle empty, so this test covers the mode as well.
    if (!layout.disclosure.isEmpty() && node.isExpandable)
        Symbols::paint(painter, layout.disclosure,
            node.isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondaryLabel(), 10);

    // The whole pixmap is the source, so an icon of another pixel size is scaled into the 20 by 20
    // square.
    const QPixmap icon = AppIconCache::shared().icon(QString::fromStdString(node.entry.executablePath), node.entry.isGUIApp);
    painter.drawPixmap(layout.icon, icon, QRectF(icon.rect()));

    // The badges keep their size at the trailing end of the name; the name is elided before them.
    const QFont badgeFont = TextStyles::system(10, QFont::DemiBold);
    const QString descendants = ProcessTableCells::descendantBadge(node.descendantCount);
    const auto marker = ProcessTableCells::stateMarker(node.entry, store_.frozenByOrvantisPIDs(), store_.priorityByPID());
    const QString markerText = ProcessTableCells::markerText(marker, language);
    // Counts the gap before a capsule along with the capsule, matching the positions used below.
    // With the content ending at 300, the text starting at 66 and one capsule 40 wide, the badges
    // take 46 and the name gets 188.
    double badgesWidth = 0;
    if (!descendants.isEmpty())
        badgesWidth += itemSpacing + capsuleWidth(descendants, badgeFont);
    if (!markerText.isEmpty())
        badgesWidth += itemSpacing + capsuleWidth(markerText, badgeFont);

    const bool selected = store_.selectedProcessID() == node.entry.pid;
    // The weight is settled before eliding, because a heavier font is wider and shortens at a
    // different place.
    const QFont nameFont = TextStyles::system(13, selected || node.isExpandable ? QFont::DemiBold : QFont::Medium);
    // In a narrow column the badges may need more than there is; zero keeps the width from going
    // negative, and paint's clip cuts off what sticks out.
    const double nameRoom = std::max(0.0, content.right() - layout.textLeft - badgesWidth);
    const ElidedLineCache::Line& name = lines_.line(node.entry.name, nameFont, nameRoom);
    painter.setFont(nameFont);
    painter.setPen(Theme::primaryLabel());
    const QRectF nameRect(layout.textLeft, content.top(), nameRoom, content.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name.text);

    // Starts from the width of the drawn text, not from the end of its room, so a short name has
    // its badges next to it.
    double x = layout.textLeft + name.advance;
    const double capsuleHeight = QFontMetricsF(badgeFont).height() + 4;
    const double capsuleTop = content.center().y() - capsuleHeight / 2;
    if (!descendants.isEmpty()) {
        const QRectF rect(x + itemSpacing, capsuleTop, capsuleWidth(descendants, badgeFont), capsuleHeight);
        paintCapsule(painter, rect, descendants, badgeFont, Theme::ramApp());
        // Moves the start for the marker; without descendants the marker directly follows the
        // name.
        x = rect.right();
    }
    if (!markerText.isEmpty())
        paintCapsule(painter, QRectF(x + itemSpacing, capsuleTop, capsuleWidth(markerText, badgeFont), capsuleHeight),
            markerText, badgeFont, ProcessTableCells::markerColor(marker));
}

void ProcessRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ProcessRowNode* node = model_.node(index.row());
    // The model may have no node for the row. Returning before save leaves the painter's state
    // stack balanced.
    if (node == nullptr)
        return;
    const ProcessSortColumn column = ProcessTableModel::columnAt(index.column());
    const QRectF content = contentRect(column, QRectF(option.rect));
    const ResolvedLanguage language = store_.lang();
    const Qt::Alignment alignment = ProcessTableCells::cellAlignment(column);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The extra unit at the sides leaves room for antialiased edges while keeping the cell out of
    // its neighbours.
    painter->setClipRect(content.adjusted(-1, 0, 1, 0));
    // Does not elide: text that may be too long has to be shortened by the caller, as the user
    // column does.
    const auto plain = [&](const QString& text, const QColor& color) {
        painter->setFont(TextStyles::caption());
        painter->setPen(color);
        painter->drawText(content, alignment, text);
    };
    // Centred vertically: in a row of 38 the badge of 24 leaves 7 above and below.
    const QRectF badge(content.left(), content.center().y() - badgeHeight / 2, content.width(), badgeHeight);
    switch (column) {
    case ProcessSortColumn::name:
        paintName(*painter, content, *node);
        break;
    case ProcessSortColumn::pid:
        plain(QString::number(node->entry.pid), Theme::secondaryLabel());
        break;
    case ProcessSortColumn::status: {
        const QColor color = ProcessTableCells::statusColor(node->entry.status);
        // No pen, so the dot has no outline; a pen must be set again before the title is drawn.
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawEllipse(QRectF(content.left(), content.center().y() - 3, 6, 6));
        painter->setFont(TextStyles::caption2(QFont::Medium));
        painter->setPen(ProcessTableCells::statusTitleIsTinted(node->entry.status) ? color : Theme::secondaryLabel());
        // The title begins at 11, which is 5 past the dot of 6.
        painter->drawText(content.adjusted(11, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            qText(localizedTitle(node->entry.status, language)));
        break;
    }
    case ProcessSortColumn::cpu: {
        // The store gets the node, not just the entry, and decides the figure. Text, ratio and
        // colour all use this one value, so they agree.
        const double cpu = store_.displayCPU(*node);
        HeatMapMetricBadge::paint(*painter, badge, ProcessTableCells::cpuText(cpu, language),
            ProcessTableCells::cpuRatio(cpu, store_.useNormalizedCPUScale()), ProcessTableCells::cpuColor(cpu));
        break;
    }
    case ProcessSortColumn::memory: {
        // The bar is relative to the memory of the host the store describes.
        const std::uint64_t bytes = store_.displayMemoryBytes(*node);
        HeatMapMetricBadge::paint(*painter, badge, ProcessTableCells::memoryText(bytes, language),
            ProcessTableCells::memoryRatio(bytes, store_.hardware().totalMemoryBytes), Theme::ramApp());
        break;
    }
    case ProcessSortColumn::diskIO: {
        // Read once, so the number shown and the busy colour cannot disagree.
        const std::uint64_t rate = store_.displayDiskBytesPerSec(*node);
        plain(ProcessTableCells::diskText(rate, language),
            ProcessTableCells::diskIsBusy(rate) ? Theme::diskRead() : Theme::secondaryLabel());
        break;
    }
    case ProcessSortColumn::energy: {
        const double watts = store_.displayPowerWatts(*node);
        plain(ProcessTableCells::energyText(watts),
            ProcessTableCells::energyIsHigh(watts) ? Theme::warningAmber() : Theme::secondaryLabel());
        break;
    }
    case ProcessSortColumn::threads:
        plain(QString::number(store_.displayThreadCount(*node)), Theme::secondaryLabel());
        break;
    case ProcessSortColumn::user:
        // Elided with the caption font because plain draws with it; another font here would cut at
        // the wrong width.
        plain(lines_.line(node->entry.userName, TextStyles::caption(), content.width()).text, Theme::secondaryLabel());
        break;
    }
    // Undoes the clip, font, pen and brush for the next cell. A new case has to leave by break, as
    // a return would skip this.
    painter->restore();
}

}
