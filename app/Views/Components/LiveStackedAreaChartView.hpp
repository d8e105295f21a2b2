#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace orvantis {

class ChartHoverLayer;

// Several series stacked on each other, bottom layer first. The first layer's length is the point
// count; a layer of another length is skipped. Hover works as in LiveAreaChartView.
class LiveStackedAreaChartView : public QWidget {
    Q_OBJECT
public:
    struct Layer {
        QString name; // for the owner's legend; the chart never draws it
        std::vector<double> values;
        QColor color;
    };
    using LabelFormatter = std::function<QString(double)>;

    LiveStackedAreaChartView(std::vector<double> yAxisTicks, LabelFormatter yLabelFormatter, double height,
                             QWidget* parent = nullptr);

    void setLayers(std::vector<Layer> layers, double maxValue);
    void setHoveredIndex(std::optional<int> index);
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    QRectF plotRect() const;

signals:
    void hoveredIndexWritten(std::optional<int> index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::size_t pointCount() const { return layers_.empty() ? 0 : layers_.front().values.size(); }
    void writeHover(std::optional<int> index);
    void placeHoverLayer();

    std::vector<Layer> layers_;
    double maxValue_ = 0.001;
    std::vector<double> ticks_;
    LabelFormatter formatter_;
    std::optional<int> hoveredIndex_;
    ChartHoverLayer* hoverLayer_ = nullptr;
};

}
