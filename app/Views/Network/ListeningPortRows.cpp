/*
 * Stacks rows at computed positions instead of using a layout, which lets it make only those in or
 * near view. setShown takes the filtered list, fixes the total height and calls place, which moves
 * or hides made rows and adds missing ones. Scrolling arrives as paint events, and a paint over a
 * gap schedules one more place. shown_ holds borrowed pointers, so after its entries are replaced
 * setShown must run before anything lays out rows.
 */
#include "app/Views/Network/ListeningPortRows.hpp"

#include "app/Views/Network/ListeningPortRow.hpp"

#include <QPaintEvent>
#include <QTimer>

#include <algorithm>

namespace orvantis {

namespace {
// PortTableHeader counts on this 6 to line its titles up with the cells.
constexpr int inset = 6;
constexpr int spacing = 2;
// Rows made beyond the visible edge, so a short scroll finds them ready.
constexpr int lookahead = 4;
}

ListeningPortRows::ListeningPortRows(RowFactory factory, RowUpdater updater, QWidget* parent)
    : QWidget(parent)
    , factory_(std::move(factory))
    , updater_(std::move(updater))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A row that is never shown supplies the height shared by all the others.
    ListeningPortRow probe;
    rowHeight_ = probe.sizeHint().height();
}

QSize ListeningPortRows::sizeHint() const
{
    const int count = static_cast<int>(shown_.size());
    // n rows have n - 1 gaps: three rows 30 high need 12 + 90 + 4 = 106. An empty list takes no
    // height, not even the inset.
    const int height = count == 0 ? 0 : 2 * inset + count * rowHeight_ + (count - 1) * spacing;
    return {400, height};
}

QSize ListeningPortRows::minimumSizeHint() const { return {200, sizeHint().height()}; }

QRect ListeningPortRows::slot(std::size_t index) const
{
    return {inset, inset + static_cast<int>(index) * (rowHeight_ + spacing), std::max(width() - 2 * inset, 0), rowHeight_};
}

void ListeningPortRows::setShown(std::vector<const ListeningPortEntry*> shown)
{
    // Must come first: the height is worked out from shown_, and changing it can lead to a resize
    // that calls place.
    shown_ = std::move(shown);
    setFixedHeight(sizeHint().height());
    place();
}

void ListeningPortRows::retain(const std::unordered_map<std::string, const ListeningPortEntry*>& live)
{
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (live.contains(it->first)) {
            ++it;
        } else {
            delete it->second;
            it = rows_.erase(it);
        }
    }
}

ListeningPortRow* ListeningPortRows::madeRow(const std::string& id) const
{
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

ListeningPortRow* ListeningPortRows::rowAt(std::size_t index)
{
    if (index >= shown_.size())
        return nullptr;
    const ListeningPortEntry& entry = *shown_[index];
    ListeningPortRow* row = madeRow(entry.id);
    if (row == nullptr) {
        row = factory_(this);
        // Only a new row is filled here; a row made earlier gets its later texts through madeRow.
        updater_(row, entry);
        rows_.emplace(entry.id, row);
    }
    row->setGeometry(slot(index));
    if (row->isHidden())
        row->show();
    return row;
}

bool ListeningPortRows::needsRowsIn(const QRect& area) const
{
    // The empty case has to leave here, since size() - 1 below would wrap around.
    if (shown_.empty() || rowHeight_ <= 0)
        return false;
    const int step = rowHeight_ + spacing;
    // With rows 30 high the step is 32, so an area from 100 to 199 covers indexes 2 to 6. An area
    // wholly in the bottom inset can put first past last, and the loop does not run.
    const auto first = static_cast<std::size_t>(std::max(0, (area.top() - inset) / step));
    const auto last = std::min(shown_.size() - 1, static_cast<std::size_t>(std::max(0, (area.bottom() - inset) / step)));
    for (std::size_t i = first; i <= last; ++i) {
        if (!rows_.contains(shown_[i]->id))
            return true;
    }
    return false;
}

void ListeningPortRows::place()
{
    // Cleared at the start so that a later paint can schedule again.
    placeScheduled_ = false;
    // Rows already made take their new places or hide; only the rows in view are made.
    std::unordered_map<std::string, std::size_t> position;
    position.reserve(shown_.size());
    for (std::size_t i = 0; i < shown_.size(); ++i)
        position.emplace(shown_[i]->id, i);
    for (auto& [id, row] : rows_) {
        const auto found = position.find(id);
        if (found == position.end()) {
            if (!row->isHidden())
                row->hide();
            continue;
        }
        row->setGeometry(slot(found->second));
        if (row->isHidden())
            row->show();
    }
    // Empty while the widget is hidden or scrolled away; no row is made then, and a later paint
    // asks for them. This part follows the loop above because rowAt adds to rows_.
    const QRect visible = visibleRegion().boundingRect();
    if (visible.isEmpty() || shown_.empty())
        return;
    const int step = rowHeight_ + spacing;
    const int first = std::max(0, (visible.top() - inset) / step - lookahead);
    const int last = std::min(static_cast<int>(shown_.size()) - 1, (visible.bottom() - inset) / step + lookahead);
    for (int i = first; i <= last; ++i)
        rowAt(static_cast<std::size_t>(i));
}

void ListeningPortRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void ListeningPortRows::paintEvent(QPaintEvent* event)
{
    // Scrolled into a stretch without rows: make them on the next turn.
    if (!placeScheduled_ && needsRowsIn(event->rect())) {
        placeScheduled_ = true;
        QTimer::singleShot(0, this, &ListeningPortRows::place);
    }
}

}
