#pragma once

#include "app/Views/Components/ChartGeometry.hpp"
#include "app/Views/Components/HoverableChartView.hpp"

#include <QColor>

#include <functional>
#include <vector>

namespace orvantis {

// One series as a line over a gradient area, with a tick label column on the left. Samples are spread
// evenly by index.
class LiveAreaChartView : public HoverableChartView {
    Q_OBJECT
public:
    using LabelFormatter = std::function<QString(double)>;

    LiveAreaChartView(QColor color, std::vector<double> yAxisTicks, LabelFormatter yLabelFormatter, double height,
                      QWidget* parent = nullptr);

    void setValues(std::vector<double> values, double maxValue);
    // Another series on the same chart (a metric picker): colour, ticks and their labels.
    void setStyle(QColor color, std::vector<double> yAxisTicks, LabelFormatter yLabelFormatter);
    const QColor& color() const { return color_; }
    const std::vector<double>& values() const { return values_; }
    double maxValue() const { return maxValue_; }
    QRectF plotRect() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    std::size_t pointCount() const override { return values_.size(); }
    QRegion hoverRegion(std::optional<int> index) const override;

private:
    QStringList labels() const;

    std::vector<double> values_;
    double maxValue_ = 0.001;
    QColor color_;
    std::vector<double> ticks_;
    LabelFormatter formatter_;
    ChartGeometry::GuideStrips guides_;
};

}
