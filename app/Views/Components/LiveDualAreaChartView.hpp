#pragma once

#include "app/Views/Components/HoverableChartView.hpp"

#include <QColor>

#include <functional>
#include <vector>

namespace orvantis {

// Two overlaid series on a "nice" scale derived from their peak; each list is stretched over the full
// width by its own length. Hover uses the longer list's length.
class LiveDualAreaChartView : public HoverableChartView {
    Q_OBJECT
public:
    using LabelFormatter = std::function<QString(double)>;

    LiveDualAreaChartView(QColor primaryColor, QColor secondaryColor, double minimumScaleMax,
                          LabelFormatter yLabelFormatter, double height, QWidget* parent = nullptr);

    void setValues(std::vector<double> primaryValues, std::vector<double> secondaryValues);
    QRectF plotRect() const override;
    double computedMax() const { return computedMax(primary_, secondary_, minimumScaleMax_); }

    // max(peak × 1.18, minimum) rounded up to 1.2, 2, 4, 6 or 10 times a power of ten; the minimum is
    // taken as at least 0.1.
    static double computedMax(const std::vector<double>& primary, const std::vector<double>& secondary,
                              double minimumScaleMax);

protected:
    void paintEvent(QPaintEvent* event) override;
    std::size_t pointCount() const override { return std::max(primary_.size(), secondary_.size()); }

private:
    std::vector<double> ticks() const;

    std::vector<double> primary_;
    std::vector<double> secondary_;
    QColor primaryColor_;
    QColor secondaryColor_;
    double minimumScaleMax_;
    LabelFormatter formatter_;
};

}
