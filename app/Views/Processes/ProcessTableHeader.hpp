#pragma once

#include <QHeaderView>

namespace orvantis {

class TelemetryStore;

// The header row of the process table: nine sort buttons lined up with the cells, the active one
// bold with a chevron for the direction. A click calls the store's toggleSort.
class ProcessTableHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int headerHeight = 36;
    // Clear space under the divider before the first row: the list's top inset. It belongs to the
    // header, so the rows scroll out of sight below it.
    static constexpr int listTopInset = 6;

    explicit ProcessTableHeader(TelemetryStore& store, QWidget* parent = nullptr);

    // Fixed widths for every column but the name, which fitNameSection sizes.
    void applyWidths();
    // The name takes what the other columns leave of the list's width, and at least
    // ProcessTableCells::minimumNameWidth.
    void fitNameSection(int viewportWidth);
    // The chevron an active column shows: "chevron.up" ascending, "chevron.down" descending; empty
    // for the other columns.
    QString chevronSymbol(int section) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // The inset below the divider is not a button.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TelemetryStore& store_;
};

}
