#pragma once

#include <QRegion>
#include <QWidget>

#include <optional>

namespace orvantis {

class ChartHoverLayer;

// What the live area charts share: a fixed height, and a hover layer kept on the plot rectangle. The
// hovered index is owned by the caller: the chart reports it through hoveredIndexWritten on every
// pointer event and draws whatever index it was last given.
class HoverableChartView : public QWidget {
    Q_OBJECT
public:
    // The owner's write: redraws, never emits.
    void setHoveredIndex(std::optional<int> index);
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    // Off: the pointer is not followed and no cursor is drawn (a chart without hover).
    void setHoverEnabled(bool enabled);
    // The plot's rectangle inside the widget (right of the label column).
    virtual QRectF plotRect() const = 0;

signals:
    void hoveredIndexWritten(std::optional<int> index);
    // A single left click anywhere on the chart, also where nothing is drawn.
    void clicked();

protected:
    HoverableChartView(double height, QWidget* parent);

    virtual std::size_t pointCount() const = 0;
    // What a hover at `index` (none: no hover) draws, so a hover change repaints only that much.
    virtual QRegion hoverRegion(std::optional<int> index) const;
    // The hovered index when it names one of `count` points.
    std::optional<std::size_t> hoveredPoint(std::size_t count) const;
    // Called when the plot rectangle may have moved.
    void placeHoverLayer();
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void writeHover(std::optional<int> index);
    void moveHover(std::optional<int> index);

    std::optional<int> hoveredIndex_;
    bool pressed_ = false;
    ChartHoverLayer* hoverLayer_ = nullptr;
};

}
