#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace orvantis {

class ChartHoverLayer;

// One series as a line over a gradient area, with a tick label column on the left. Samples are spread
// evenly by index; the hovered index is owned by the caller: the chart reports it through
// hoveredIndexWritten on every pointer event and draws whatever index it was last given.
class LiveAreaChartView : public QWidget {
    Q_OBJECT
public:
    using LabelFormatter = std::function<QString(double)>;

    LiveAreaChartView(QColor color, std::vector<double> yAxisTicks, LabelFormatter yLabelFormatter, double height,
                      QWidget* parent = nullptr);

    void setValues(std::vector<double> values, double maxValue);
    // The owner's write: redraws, never emits.
    void setHoveredIndex(std::optional<int> index);
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    double maxValue() const { return maxValue_; }
    // The plot's rectangle inside the widget (right of the label column).
    QRectF plotRect() const;

signals:
    void hoveredIndexWritten(std::optional<int> index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeHover(std::optional<int> index);
    void placeHoverLayer();
    QStringList labels() const;

    std::vector<double> values_;
    double maxValue_ = 0.001;
    QColor color_;
    std::vector<double> ticks_;
    LabelFormatter formatter_;
    std::optional<int> hoveredIndex_;
    ChartHoverLayer* hoverLayer_ = nullptr;
};

}
