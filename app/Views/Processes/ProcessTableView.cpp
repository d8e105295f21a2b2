/*
 * Draws, scrolls and steers the process rows, with the store's selected pid rather than the tree's
 * own selection deciding which row is highlighted and where keys start. Two springs drive the
 * motion: one writes the scroll bar's value, the other only asks for repaints while drawRow reads
 * its progress and offsets each row. The vertical scroll range is the view's own, computed from
 * the row count, and has to be put back whenever the tree sets its shorter one. Mouse presses end
 * in the store or in onRowClicked and do not reach the tree's own handlers.
 */
#include "app/Views/Processes/ProcessTableView.hpp"

#include "app/Design/Glass.hpp"
#include "app/Design/SpringAnimation.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessRowDelegate.hpp"
#include "app/Views/Processes/ProcessTableHeader.hpp"
#include "app/Views/Processes/ProcessTableModel.hpp"

#include <QContextMenuEvent>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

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
    // The header has sections to size only after setModel, so the widths come after it.
    header_->applyWidths();
    header_->fitNameSection(viewport()->width());
    // Rows share one height, which wantedScrollMaximum and centreRow also rely on when they
    // multiply by rowHeight.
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
    // Only a list narrower than its columns with the shortest name scrolls sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setMouseTracking(false);
    // Covers range changes made outside updateGeometries. Setting the range there emits this
    // signal again, and the second call stops because the maximum already matches.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &ProcessTableView::extendScrollRange);

    scrollMotion_ = new SpringAnimation(0.25, 0.85, this);
    // The spring gives fractions, while the bar takes whole pixels.
    connect(scrollMotion_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { verticalScrollBar()->setValue(static_cast<int>(std::lround(value.toDouble()))); });
    // The user's own scrolling takes over at once.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, scrollMotion_, &QAbstractAnimation::stop);
    rowMotion_ = new SpringAnimation(0.18, 0.85, this);
    connect(rowMotion_, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));
    // Once the rows have arrived the old positions are dropped, and one more repaint draws them
    // without an offset.
    connect(rowMotion_, &QAbstractAnimation::finished, this, [this] {
        previousRow_.clear();
        previousRow_.shrink_to_fit();
        viewport()->update();
    });
}

void ProcessTableView::centreRow(int row, bool animated)
{
    QScrollBar* bar = verticalScrollBar();
    // Takes the middle of the row minus half the viewport. If rows were 30 high and the viewport
    // 300, row 20 would give 600 + 15 - 150 = 465. Rows near either end are held at the bar's
    // limits, so they sit off centre.
    const int target = std::clamp(row * ProcessRowDelegate::rowHeight + ProcessRowDelegate::rowHeight / 2 - viewport()->height() / 2,
        bar->minimum(), bar->maximum());
    if (!animated || !isVisible()) {
        // A spring still running would overwrite the new position with its next frame.
        scrollMotion_->stop();
        bar->setValue(target);
        return;
    }
    scrollMotion_->moveTo(bar->value(), target);
}

void ProcessTableView::animateRowMoves(std::vector<int> previousRow, double response)
{
    // Nothing is stored for a hidden view, so its rows are simply drawn in place when it is shown.
    if (!isVisible())
        return;
    previousRow_ = std::move(previousRow);
    // Stopping an animation does not emit finished, so the handler that clears previousRow_ leaves
    // the list just stored alone.
    rowMotion_->stop();
    rowMotion_->setResponse(response);
    rowMotion_->moveTo(0, 1);
}

bool ProcessTableView::isMoving() const
{
    return scrollMotion_->state() == QAbstractAnimation::Running || rowMotion_->state() == QAbstractAnimation::Running;
}

void ProcessTableView::wheelEvent(QWheelEvent* event)
{
    // Otherwise the next frame of the spring would pull the list back from where the wheel moved
    // it.
    scrollMotion_->stop();
    QTreeView::wheelEvent(event);
}

// Rows fade out under a scrolled edge instead of being cut: the edge bands are drawn into a small
// picture, masked by a gradient, and put in place; the middle is drawn directly.
void ProcessTableView::paintEvent(QPaintEvent* event)
{
    // A pending layout can change the bar's range and the row positions, and both are read below.
    executeDelayedItemsLayout();
    const QScrollBar* bar = verticalScrollBar();
    const QRect all = viewport()->rect();
    // An edge fades only when there is more content beyond it: at the very top there is no upper
    // band, at the very end no lower one.
    const int top = bar->value() > bar->minimum() ? edgeFade : 0;
    const int bottom = bar->value() < bar->maximum() ? edgeFade : 0;
    QPainter painter(viewport());
    // With a viewport 300 high and both edges scrolled, the middle covers 14 to 285 and each band
    // takes the remaining 14.
    const QRect middle = all.adjusted(0, top, 0, -bottom);
    const QRegion middleRegion = event->region() & middle;
    if (!middleRegion.isEmpty()) {
        painter.save();
        painter.setClipRegion(middleRegion);
        drawTree(&painter, middleRegion);
        painter.restore();
    }
    const qreal ratio = viewport()->devicePixelRatioF();
    const auto fadedBand = [&](const QRect& band, bool fadesUp) {
        if (band.isEmpty() || !event->region().intersects(band))
            return;
        // Sized in device pixels so that text stays sharp: at a ratio of 2, a band of 800 by 14
        // becomes a picture of 1600 by 28.
        QImage picture((QSizeF(band.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            QPainter bandPainter(&picture);
            // drawTree paints in viewport coordinates, so the band's top is shifted to the
            // picture's first line.
            bandPainter.translate(0, -band.top());
            bandPainter.setClipRect(band);
            drawTree(&bandPainter, QRegion(band));
            // The mask is laid out from the picture's own corner, so the shift and the clip for
            // the rows must go first.
            bandPainter.resetTransform();
            bandPainter.setClipping(false);
            QLinearGradient mask(0, 0, 0, band.height());
            // The outer edge gets alpha 0 and the inner edge 255, so the band meets the directly
            // drawn middle at full strength.
            mask.setColorAt(fadesUp ? 0 : 1, QColor(0, 0, 0, 0));
            mask.setColorAt(fadesUp ? 1 : 0, QColor(0, 0, 0, 255));
            // Keeps the rows already painted and multiplies them by the mask's alpha; the mask's
            // black never shows.
            bandPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            bandPainter.fillRect(QRect(QPoint(0, 0), band.size()), mask);
        }
        painter.drawImage(band.topLeft(), picture);
    };
    fadedBand(QRect(all.left(), all.top(), all.width(), top), true);
    // QRect's bottom is the last line inside it, hence the 1: with a height of 300 the band starts
    // at 299 + 1 - 14 = 286.
    fadedBand(QRect(all.left(), all.bottom() + 1 - bottom, all.width(), bottom), false);
}

void ProcessTableView::setBottomSpace(int points)
{
    if (points == bottomSpace_)
        return;
    bottomSpace_ = points;
    extendScrollRange();
}

int ProcessTableView::wantedScrollMaximum() const
{
    // The list's own range plus the closing space, computed from the uniform rows.
    const int contents = model_.rowCount() * ProcessRowDelegate::rowHeight + listBottomInset + bottomSpace_;
    // If rows were 30 high, 20 of them with the inset of 6 and a bottom space of 12 would make
    // 618, so a viewport of 300 could scroll to 318. A list that fits gives 0.
    return std::max(0, contents - viewport()->height());
}

void ProcessTableView::extendScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    // The comparison also ends the loop through rangeChanged, which calls this method.
    if (const int wanted = wantedScrollMaximum(); bar->maximum() != wanted)
        bar->setRange(0, wanted);
}

void ProcessTableView::updateGeometries()
{
    // The tree sets the list's own range, which the closing space then extends. Done quietly, the bar
    // changes once rather than twice a sample (each change repaints it and queues a relayout of the
    // area), and a position in the closing space is kept on the way.
    QScrollBar* bar = verticalScrollBar();
    const int minimum = bar->minimum();
    const int maximum = bar->maximum();
    const int value = bar->value();
    {
        // Silences the bar only inside this block; the signals for the net change follow once it
        // has ended.
        const QSignalBlocker quiet(bar);
        QTreeView::updateGeometries();
        bar->setRange(0, wantedScrollMaximum());
        // The tree's shorter range may have cut the value. With a tree maximum of 300 and a wanted
        // one of 318, a position of 310 drops to 300 and is put back here. A value beyond the new
        // range is still clamped.
        bar->setValue(value);
    }
    // Listeners missed the blocked signals, so each one is sent by hand if its value really
    // differs from before.
    if (bar->minimum() != minimum || bar->maximum() != maximum)
        emit bar->rangeChanged(bar->minimum(), bar->maximum());
    if (bar->value() != value)
        emit bar->valueChanged(bar->value());
}

void ProcessTableView::resizeEvent(QResizeEvent* event)
{
    // Sized before the base class handles the resize, so that its geometry update sees the new
    // column width.
    header_->fitNameSection(viewport()->width());
    QTreeView::resizeEvent(event);
}

void ProcessTableView::settleLayout()
{
    executeDelayedItemsLayout();
    // Runs the header's pending section layout as well.
    header()->length();
}

int ProcessTableView::currentRow() const
{
    // Gives -1 when nothing is selected, when the filter or a collapsed parent keeps the process
    // off the list, and while the model is not synced.
    const auto pid = store_.selectedProcessID();
    return pid ? model_.rowOf(*pid) : -1;
}

QRect ProcessTableView::disclosureRect(int row) const
{
    const ProcessRowNode* node = model_.node(row);
    if (node == nullptr || !node->isExpandable)
        return {};
    // Computed on each call from the scrolled position and the node's depth, so it stays right
    // while the list moves. The empty rect of a row without a chevron contains no point, which
    // lets press fall through to the row click.
    const QRect section = visualRect(model_.index(row, 0));
    const QRectF content = ProcessRowDelegate::contentRect(ProcessSortColumn::name, QRectF(section));
    return ProcessRowDelegate::nameLayout(content, node->depth, store_.processDisplayMode()).disclosure.toAlignedRect();
}

void ProcessTableView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ProcessRowNode* node = model_.node(index.row());
    if (node == nullptr)
        return;
    // While rows move after an expansion, each is drawn on its way from its old place; a new one fades in.
    const bool moving = !previousRow_.empty() && rowMotion_->state() == QAbstractAnimation::Running;
    const bool restore = moving;
    if (moving) {
        const double progress = rowMotion_->currentNumber();
        // A row beyond the list counts as new. A row that was at 2 and is now at 5 is shifted by
        // (2 - 5) * 0.75 = -2.25 row heights at progress 0.25, and by nothing at progress 1.
        const int was = index.row() < static_cast<int>(previousRow_.size()) ? previousRow_[static_cast<std::size_t>(index.row())] : -1;
        painter->save();
        if (was < 0) {
            // The spring may run past 1, which is no valid opacity. The new row also starts half a
            // row higher and slides down.
            painter->setOpacity(std::clamp(progress, 0.0, 1.0));
            painter->translate(0, -(1 - progress) * ProcessRowDelegate::rowHeight / 2);
        } else {
            painter->translate(0, (was - index.row()) * ProcessRowDelegate::rowHeight * (1 - progress));
        }
    }
    // Spans the viewport whatever the sideways scroll, so the highlight stays in view while the
    // cells below follow their header sections.
    const QRectF row(0, option.rect.top(), viewport()->width(), option.rect.height());
    // With nothing selected the optional is empty and equals no pid.
    if (store_.selectedProcessID() == node->entry.pid) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF shape = row.adjusted(ProcessRowDelegate::listInset, 1, -ProcessRowDelegate::listInset, -1);
        painter->fillPath(Glass::roundedRect(shape, 10), Theme::withOpacity(Theme::cpuUser(), 0.18));
        Glass::strokeInside(*painter, shape, 10, Theme::withOpacity(Theme::cpuUser(), 0.45), 1);
        painter->restore();
    }
    QStyleOptionViewItem cell = option;
    // The highlight is already painted from the store; the tree's own selection, focus and hover
    // must not reach the delegate.
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    for (int column = 0; column < ProcessTableModel::columnCount_; ++column) {
        cell.rect = QRect(header()->sectionViewportPosition(column), option.rect.top(), header()->sectionSize(column),
            option.rect.height());
        delegate_->paint(painter, cell, model_.index(index.row(), column));
    }
    if (restore)
        painter->restore();
}

void ProcessTableView::press(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid()) {
        // An ignored press goes on to the parent widget. This covers the other buttons and the
        // empty space below the rows.
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Checked before the row click, so a press on the chevron folds or unfolds the row without
    // calling onRowClicked.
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
    // One row less than fits, so a row of the old page stays in view: 10 visible rows give steps
    // of 9. In a very low viewport the step is still 1.
    const int page = std::max(1, viewport()->height() / ProcessRowDelegate::rowHeight - 1);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        // With no current row, the arrow and page keys in both directions begin at the first row.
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
        // The comparison picks the one useful case per key: Left acts only on an expanded row,
        // Right only on a collapsed one. Without a current row node returns null and nothing
        // happens.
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
        // Only Shift+F10 opens the row menu; plain F10 goes to the base class.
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
            // The keyboard has no pointer position, so the menu opens at the row's lower edge, 40
            // in from the left of the name cell.
            onRowMenu(current, viewport()->mapToGlobal(QPoint(rect.left() + 40, rect.bottom())));
        }
        return;
    }
    // Without rows the upper limit below would be -1, less than the lower one, which std::clamp
    // does not allow.
    if (rows == 0)
        return;
    // Up on row 0 stays at 0, and a page of 9 down from row 8 of 10 gives 17, which becomes 9.
    target = std::clamp(target, 0, rows - 1);
    if (const ProcessRowNode* node = model_.node(target)) {
        store_.setSelectedProcessID(node->entry.pid);
        // The spring would otherwise fight this scroll, which moves the list only as far as needed
        // to show the row.
        scrollMotion_->stop();
        scrollTo(model_.index(target, 0));
    }
}

void ProcessTableView::contextMenuEvent(QContextMenuEvent* event)
{
    int row = -1;
    // A click off the rows gives row -1 and no menu. A menu asked for without the mouse belongs to
    // the selected row and opens at the centre of its name cell.
    if (event->reason() == QContextMenuEvent::Mouse)
        row = indexAt(event->pos()).row();
    else
        row = currentRow();
    if (row >= 0 && onRowMenu)
        onRowMenu(row, event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                    : viewport()->mapToGlobal(visualRect(model_.index(row, 0)).center()));
}

}
