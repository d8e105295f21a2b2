#pragma once

#include <QTreeView>

#include <functional>
#include <vector>

namespace orvantis {

class TelemetryStore;
class ProcessTableModel;
class ProcessTableHeader;
class ProcessRowDelegate;
class SpringAnimation;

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

    // Scrolls so that the row sits in the middle, moving there like a spring when `animated`.
    void centreRow(int row, bool animated);
    // Rows drawn from where they were towards where they are now, new ones fading in: `previousRow`
    // holds, per current row, the row it had before, or -1 for a row that was not listed.
    void animateRowMoves(std::vector<int> previousRow, double response);
    bool isMoving() const;
    // Lays the rows and the header out at once after the model changed. Left to the paint, the layout
    // runs inside it and asks for a second full repaint of the card for the same sample.
    void settleLayout();
    // Height of the soft fade at a scrolled edge.
    static constexpr int edgeFade = 14;
    // Clear space after the last row, before the closing space.
    static constexpr int listBottomInset = 6;

    std::function<void(int row)> onRowClicked;
    std::function<void(int row, QPoint globalPos)> onRowMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void updateGeometries() override;
    // The viewport's: the name column follows its width.
    void resizeEvent(QResizeEvent* event) override;

private:
    void press(QMouseEvent* event);
    void extendScrollRange();
    int wantedScrollMaximum() const;
    int currentRow() const;

    TelemetryStore& store_;
    ProcessTableModel& model_;
    ProcessTableHeader* header_ = nullptr;
    ProcessRowDelegate* delegate_ = nullptr;
    int bottomSpace_ = 12;
    SpringAnimation* scrollMotion_ = nullptr;
    SpringAnimation* rowMotion_ = nullptr;
    std::vector<int> previousRow_;
};

}
