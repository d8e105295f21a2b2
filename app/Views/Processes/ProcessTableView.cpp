#include "app/Views/Processes/ProcessTableView.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessRowDelegate.hpp"
#include "app/Views/Processes/ProcessTableHeader.hpp"
#include "app/Views/Processes/ProcessTableModel.hpp"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace orvantis {

ProcessTableView::ProcessTableView(TelemetryStore& store, ProcessTableModel& model, QWidget* parent)
    : QTreeView(parent)
    , store_(store)
    , model_(model)
{
    setObjectName(QStringLiteral("processTable"));
    setAccessibleName(QString::fromUtf8(store_.text("Procesy", "Processes").data()));
    header_ = new ProcessTableHeader(store_, this);
    setHeader(header_);
    delegate_ = new ProcessRowDelegate(store_, model_, this);
    setItemDelegate(delegate_);
    setModel(&model_);
    header_->applyWidths();
    setUniformRowHeights(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    // The store sorts; turning the view's sorting off also made the header deaf to clicks.
    setSortingEnabled(false);
    header_->setSectionsClickable(true);
    setIndentation(0);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The card scrolls to the selection itself; a current-row change must not move the list.
    setAutoScroll(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(false);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ProcessTableView::extendScrollRange);
}

void ProcessTableView::setBottomSpace(int points)
{
    if (points == bottomSpace_)
        return;
    bottomSpace_ = points;
    extendScrollRange();
}

void ProcessTableView::extendScrollRange()
{
    // The list's own range plus the closing space; computed from the uniform rows, so setting it
    // here does not call back into a different value.
    const int contents = model_.rowCount() * ProcessRowDelegate::rowHeight + bottomSpace_;
    const int wanted = std::max(0, contents - viewport()->height());
    QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() != wanted)
        bar->setRange(0, wanted);
}

int ProcessTableView::currentRow() const
{
    const auto pid = store_.selectedProcessID();
    return pid ? model_.rowOf(*pid) : -1;
}

QRect ProcessTableView::disclosureRect(int row) const
{
    const ProcessRowNode* node = model_.node(row);
    if (node == nullptr || !node->isExpandable)
        return {};
    const QRect section = visualRect(model_.index(row, 0));
    const QRectF content = ProcessRowDelegate::contentRect(ProcessSortColumn::name, QRectF(section));
    return ProcessRowDelegate::nameLayout(content, node->depth, store_.processDisplayMode()).disclosure.toAlignedRect();
}

void ProcessTableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ProcessRowNode* node = model_.node(index.row());
    if (node == nullptr)
        return;
    const QRectF row(0, option.rect.top(), viewport()->width(), option.rect.height());
    if (store_.selectedProcessID() == node->entry.pid) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF shape = row.adjusted(ProcessRowDelegate::listInset, 1, -ProcessRowDelegate::listInset, -1);
        painter->fillPath(Glass::roundedRect(shape, 10), Theme::withOpacity(Theme::cpuUser(), 0.18));
        Glass::strokeInside(*painter, shape, 10, Theme::withOpacity(Theme::cpuUser(), 0.45), 1);
        painter->restore();
    }
    QStyleOptionViewItem cell = option;
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    for (int column = 0; column < ProcessTableModel::columnCount_; ++column) {
        cell.rect = QRect(header()->sectionViewportPosition(column), option.rect.top(), header()->sectionSize(column),
            option.rect.height());
        delegate_->paint(painter, cell, model_.index(index.row(), column));
    }
}

void ProcessTableView::press(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (disclosureRect(index.row()).contains(event->position().toPoint())) {
        if (const ProcessRowNode* node = model_.node(index.row()))
            store_.toggleProcessExpanded(node->entry.pid);
        return;
    }
    if (onRowClicked)
        onRowClicked(index.row());
}

void ProcessTableView::mousePressEvent(QMouseEvent* event)
{
    press(event);
}

// Qt sends a quick second press only as a double click: it runs the same click rule.
void ProcessTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    press(event);
}

// No drag selection: the store holds one selected process.
void ProcessTableView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void ProcessTableView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ProcessTableView::keyPressEvent(QKeyEvent* event)
{
    const int rows = model_.rowCount();
    const int current = currentRow();
    const int page = std::max(1, viewport()->height() / ProcessRowDelegate::rowHeight - 1);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        target = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Down:
        target = current < 0 ? 0 : current + 1;
        break;
    case Qt::Key_PageUp:
        target = current < 0 ? 0 : current - page;
        break;
    case Qt::Key_PageDown:
        target = current < 0 ? 0 : current + page;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = rows - 1;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (const ProcessRowNode* node = model_.node(current);
            node != nullptr && node->isExpandable && node->isExpanded == (event->key() == Qt::Key_Left))
            store_.toggleProcessExpanded(node->entry.pid);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const ProcessRowNode* node = model_.node(current)) {
            store_.setSelectedProcessID(node->entry.pid);
            store_.setInspectedProcessID(node->entry.pid);
        }
        return;
    case Qt::Key_Menu:
        break;
    case Qt::Key_F10:
        if (!(event->modifiers() & Qt::ShiftModifier)) {
            QTreeView::keyPressEvent(event);
            return;
        }
        break;
    default:
        QTreeView::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Menu || event->key() == Qt::Key_F10) {
        if (current >= 0 && onRowMenu) {
            const QRect rect = visualRect(model_.index(current, 0));
            onRowMenu(current, viewport()->mapToGlobal(QPoint(rect.left() + 40, rect.bottom())));
        }
        return;
    }
    if (rows == 0)
        return;
    target = std::clamp(target, 0, rows - 1);
    if (const ProcessRowNode* node = model_.node(target)) {
        store_.setSelectedProcessID(node->entry.pid);
        scrollTo(model_.index(target, 0));
    }
}

void ProcessTableView::contextMenuEvent(QContextMenuEvent* event)
{
    int row = -1;
    if (event->reason() == QContextMenuEvent::Mouse)
        row = indexAt(event->pos()).row();
    else
        row = currentRow();
    if (row >= 0 && onRowMenu)
        onRowMenu(row, event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                    : viewport()->mapToGlobal(visualRect(model_.index(row, 0)).center()));
}

}
