#pragma once

#include "app/Views/Processes/ElidedLineCache.hpp"
#include "core/Models/ProcessHierarchy.hpp"

#include <QRectF>
#include <QStyledItemDelegate>

namespace orvantis {

class TelemetryStore;
class ProcessTableModel;

// Paints the cells of the process table from the store's node: indent, disclosure chevron, icon,
// name, badges and markers, the status dot, the heat badges and the plain figures.
class ProcessRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 38;
    // The row's rounded background sits 8 points in from the list's sides; the cells 10 more.
    static constexpr double listInset = 8;
    static constexpr double rowInset = 10;

    ProcessRowDelegate(TelemetryStore& store, ProcessTableModel& model, QObject* parent = nullptr);

    // Where a column's content sits inside its section: sections carry the spacing before them, the
    // name section the row's leading insets and the user section the trailing ones.
    static QRectF contentRect(ProcessSortColumn column, const QRectF& section);

    struct NameLayout {
        QRectF disclosure; // empty in the flat mode
        QRectF icon;
        double textLeft = 0;
    };
    static NameLayout nameLayout(const QRectF& content, int depth, ProcessDisplayMode mode);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintName(QPainter& painter, const QRectF& content, const ProcessRowNode& node) const;

    TelemetryStore& store_;
    ProcessTableModel& model_;
    mutable ElidedLineCache lines_;
};

}
