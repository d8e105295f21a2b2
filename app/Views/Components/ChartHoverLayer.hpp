#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace orvantis {

// The transparent layer an area chart lays over its plot to catch the pointer: on every movement it
// reports the sample index under it (ChartGeometry::hoverIndex against the layer's own width), and
// none when the pointer leaves. The chart keeps it on its plot rectangle.
class ChartHoverLayer : public QWidget {
    Q_OBJECT
public:
    ChartHoverLayer(std::function<std::size_t()> pointCount, QWidget* chart);

signals:
    void hoveredIndexWritten(std::optional<int> index);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<std::size_t()> pointCount_;
};

}
