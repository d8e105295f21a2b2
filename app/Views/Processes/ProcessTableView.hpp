#pragma once

#include <QTreeView>

#include <functional>

namespace orvantis {

class TelemetryStore;
class ProcessTableModel;
class ProcessTableHeader;
class ProcessRowDelegate;

// The rows of the process table: one flat level drawn by the row delegate, never a widget per row.
// Clicks, keys and the context menu are handed to the card through the callbacks; the view itself
// only maps points and keys to rows.
class ProcessTableView : public QTreeView {
    Q_OBJECT
public:
    ProcessTableView(TelemetryStore& store, ProcessTableModel& model, QWidget* parent = nullptr);

    ProcessTableHeader* tableHeader() const { return header_; }
    // Space below the last row, so it can scroll clear of the dock.
    void setBottomSpace(int points);
    int bottomSpace() const { return bottomSpace_; }
    // The disclosure chevron of a row in viewport coordinates; empty when the row has none.
    QRect disclosureRect(int row) const;

    std::function<void(int row)> onRowClicked;
    std::function<void(int row, QPoint globalPos)> onRowMenu;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void press(QMouseEvent* event);
    void extendScrollRange();
    int currentRow() const;

    TelemetryStore& store_;
    ProcessTableModel& model_;
    ProcessTableHeader* header_ = nullptr;
    ProcessRowDelegate* delegate_ = nullptr;
    int bottomSpace_ = 12;
};

}
