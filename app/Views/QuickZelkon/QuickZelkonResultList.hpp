#pragma once

#include "app/Views/QuickZelkon/QuickZelkonResults.hpp"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace orvantis
{

// The palette's rows for a list view: one row per result, no widget per row.
class QuickZelkonResultModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    // Same ids in the same order refresh the rows in place (the view keeps its scroll); else the list
    // is replaced and true returned.
    bool setItems(std::vector<QuickZelkonResultItem> items);
    const std::vector<QuickZelkonResultItem>& items() const { return items_; }

    // The row painted highlighted; -1 for none.
    void setHighlightedRow(int row);
    int highlightedRow() const { return highlighted_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<QuickZelkonResultItem> items_;
    int highlighted_ = -1;
};

// Paints a result: its symbol in the accent, title over subtitle on one line each, the badge on a
// capsule, and the accent behind the highlighted row.
class QuickZelkonRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int rowHeight();

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}
