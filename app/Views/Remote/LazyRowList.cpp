/*
 * Fills a scrolled column with rows on demand. A reset swaps in a new list of factories, and fill,
 * run then and again whenever the scroll bar's value changes, calls them in order until the made
 * rows reach past the view. A placeholder widget below them takes up the estimated height of the
 * rest.
 */
#include "app/Views/Remote/LazyRowList.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace orvantis
{

LazyRowList::LazyRowList(QScrollArea* scroll, QVBoxLayout* layout)
    : QObject(scroll)
    , scroll_(scroll)
    , layout_(layout)
    , reserve_(new QWidget(layout->parentWidget()))
{
    reserve_->setObjectName(QStringLiteral("rowReserve"));
    reserve_->setFixedHeight(0);
    reserve_->hide();
    layout_->addWidget(reserve_);
    layout_->addStretch(1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyRowList::fill);
}

int LazyRowList::viewHeight() const
{
    // Before the first layout the viewport has no height yet; the area's cap stands for it then.
    const int capped = std::min(scroll_->maximumHeight(), 2000);
    return std::max(scroll_->viewport()->height(), capped);
}

void LazyRowList::reset(std::vector<RowFactory> rows)
{
    // Later: the change being shown may come from a click inside one of these rows.
    for (int index = layout_->indexOf(reserve_) - 1; index >= 0; --index) {
        // Goes from the last row to the first, so the lower indexes stay valid; the reserve and
        // the stretch after it remain for the next fill.
        QLayoutItem* item = layout_->takeAt(index);
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    rows_ = std::move(rows);
    next_ = 0;
    madeHeight_ = 0;
    fill();
}

void LazyRowList::fill()
{
    const int wanted = scroll_->verticalScrollBar()->value() + 2 * viewHeight();
    const int spacing = std::max(layout_->spacing(), 0);
    while (next_ < rows_.size() && madeHeight_ < wanted) {
        QWidget* row = rows_[next_++]();
        layout_->insertWidget(layout_->indexOf(reserve_), row);
        madeHeight_ += row->sizeHint().height() + spacing;
    }
    const std::size_t left = rows_.size() - next_;
    // With 300 rows of 40 pixels, spacing included, and a view of 400, the first fill wants 800,
    // makes 20 rows and reserves 280 × 40 = 11200.
    const int average = next_ == 0 ? 0 : madeHeight_ / static_cast<int>(next_);
    reserve_->setFixedHeight(static_cast<int>(left) * average);
    reserve_->setVisible(left > 0);
}

}
