#pragma once

#include "app/Views/Components/HoverableChartView.hpp"

#include <QColor>

#include <functional>
#include <vector>

namespace orvantis {

// Several series stacked on each other, bottom layer first. The first layer's length is the point
// count; a layer of another length is skipped. Hover works as in LiveAreaChartView.
class LiveStackedAreaChartView : public HoverableChartView {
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
    QRectF plotRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    std::size_t pointCount() const override { return layers_.empty() ? 0 : layers_.front().values.size(); }

private:

    std::vector<Layer> layers_;
    double maxValue_ = 0.001;
    std::vector<double> ticks_;
    LabelFormatter formatter_;
};

}
