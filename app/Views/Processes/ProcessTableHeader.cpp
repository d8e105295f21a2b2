/*
 * Draws the table's heading row and lets a click on a heading change the sort. The click goes to
 * the store, whose sort signals trigger the repaint, so the heading reflects the store's state and
 * keeps no copy. applyWidths sets the fixed columns, and fitNameSection then gives the name column
 * what remains, so the widths must be applied first. The widget is taller than its visible band:
 * the strip of listTopInset below is left out of painting and mouse handling alike.
 */
#include "app/Views/Processes/ProcessTableHeader.hpp"

#include "app/Design/Symbols.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessRowDelegate.hpp"
#include "app/Views/Processes/ProcessTableCells.hpp"
#include "app/Views/Processes/ProcessTableModel.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace orvantis {

ProcessTableHeader::ProcessTableHeader(TelemetryStore& store, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , store_(store)
{
    setObjectName(QStringLiteral("processTableHeader"));
    setSectionsClickable(true);
    setHighlightSections(false);
    // Qt's own indicator stays off because paintSection draws a chevron beside the title.
    setSortIndicatorShown(false);
    setSectionsMovable(false);
    setStretchLastSection(false);
    setMinimumSectionSize(40);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    connect(this, &QHeaderView::sectionClicked, this,
        [this](int section) { store_.toggleSort(ProcessTableModel::columnAt(section)); });
    const auto repaint = [this] { viewport()->update(); };
    connect(&store_, &TelemetryStore::sortColumnChanged, this, repaint);
    connect(&store_, &TelemetryStore::sortAscendingChanged, this, repaint);
    connect(&store_, &TelemetryStore::languageSettingChanged, this, repaint);
}

void ProcessTableHeader::applyWidths()
{
    // Until a model with the expected columns is attached there are no sections to size, and
    // columnAt would not match them.
    if (count() != ProcessTableModel::columnCount_)
        return;
    setSectionResizeMode(0, QHeaderView::Fixed);
    for (int section = 1; section < count(); ++section) {
        const ProcessSortColumn column = ProcessTableModel::columnAt(section);
        // Each section includes the gap to its neighbour: pid takes 64 + 10 = 74.
        int width = ProcessTableCells::fixedWidth(column) + ProcessTableCells::columnSpacing;
        // The last section also spans the list and row insets at the right edge. Testing the index
        // is enough because sections cannot be moved.
        if (section == count() - 1)
            width += static_cast<int>(ProcessRowDelegate::listInset + ProcessRowDelegate::rowInset);
        setSectionResizeMode(section, QHeaderView::Fixed);
        resizeSection(section, width);
    }
}

void ProcessTableHeader::fitNameSection(int viewportWidth)
{
    if (count() != ProcessTableModel::columnCount_)
        return;
    int others = 0;
    for (int section = 1; section < count(); ++section)
        others += sectionSize(section);
    // If the other sections take 750, a viewport of 1000 leaves the name 250. At 900 just 150
    // would remain, so it keeps 240 and the header becomes wider than the viewport.
    const int width = std::max(ProcessTableCells::minimumNameWidth, viewportWidth - others);
    if (sectionSize(0) != width)
        resizeSection(0, width);
}

QString ProcessTableHeader::chevronSymbol(int section) const
{
    if (section < 0 || section >= ProcessTableModel::columnCount_ || ProcessTableModel::columnAt(section) != store_.sortColumn())
        return {};
    return store_.sortAscending() ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

QSize ProcessTableHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(headerHeight + listTopInset);
    return size;
}

void ProcessTableHeader::mousePressEvent(QMouseEvent* event)
{
    // A press in the strip below the band must not sort. Ignoring the event lets Qt offer it to
    // the parent.
    if (event->position().y() >= headerHeight) {
        event->ignore();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

void ProcessTableHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->position().y() >= headerHeight) {
        event->ignore();
        return;
    }
    QHeaderView::mouseReleaseEvent(event);
}

void ProcessTableHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->position().y() >= headerHeight) {
        event->ignore();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

void ProcessTableHeader::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before the base class opens its own on the same
        // viewport, as Qt allows one active painter per device. Painting the band first also puts
        // it beneath the titles.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(QRectF(viewport()->rect()).adjusted(0, 0, 0, -listTopInset));
        // Rounded top corners that follow the card's, square bottom ones.
        QPainterPath shape;
        // The rounded rectangle reaches 20 below the band, so its lower corners curve outside it.
        // Subtracting everything from the band's bottom edge down leaves that edge square.
        shape.addRoundedRect(area.adjusted(0, 0, 0, 20), 20, 20);
        QPainterPath bottom;
        bottom.addRect(area.adjusted(0, area.height(), 0, 30));
        painter.fillPath(shape.subtracted(bottom), Theme::withOpacity(Theme::primaryLabel(), 0.03));
        painter.fillRect(QRectF(area.left(), area.bottom(), area.width(), 1), Theme::withOpacity(Theme::primaryLabel(), 0.25 * 0.35));
    }
    QHeaderView::paintEvent(event);
}

void ProcessTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= ProcessTableModel::columnCount_)
        return;
    const ProcessSortColumn column = ProcessTableModel::columnAt(logicalIndex);
    const bool active = column == store_.sortColumn();
    // Taking the rectangle from ProcessRowDelegate keeps the title on the same column geometry as
    // that class. The strip below is cut off so the title centres in the band.
    const QRectF content = ProcessRowDelegate::contentRect(column, QRectF(rect).adjusted(0, 0, 0, -listTopInset));
    const QFont font = TextStyles::caption(active ? QFont::Bold : QFont::DemiBold);
    const QString title = ProcessTableCells::headerTitle(column, store_.lang());
    // The sorted column reserves 13: a gap of 4 and a chevron 9 wide.
    const double chevron = active ? 4 + 9 : 0;
    const double textWidth = std::min(QFontMetricsF(font).horizontalAdvance(title), std::max(0.0, content.width() - chevron));
    const bool trailing = ProcessTableCells::headerAlignment(column) & Qt::AlignRight;
    // In a right-aligned column the chevron, not the title, ends at the content edge. With the
    // edge at 100 and a title 40 wide, the text runs from 47 to 87 and the chevron from 91 to 100.
    const double left = trailing ? content.right() - chevron - textWidth : content.left();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font);
    painter->setPen(active ? Theme::primaryLabel() : Theme::secondaryLabel());
    const QRectF textRect(left, content.top(), textWidth, content.height());
    // The extra half pixel keeps rounding from eliding a title that fits exactly.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font).elidedText(title, Qt::ElideRight, textWidth + 0.5));
    if (active)
        Symbols::paint(*painter, QRectF(textRect.right() + 4, content.center().y() - 5, 9, 10), chevronSymbol(logicalIndex),
            Theme::cpuUser(), 9);
    painter->restore();
}

}
