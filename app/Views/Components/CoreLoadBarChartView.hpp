#pragma once

#include "app/Views/Components/ChartGeometry.hpp"
#include "core/Models/CoreTopology.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QWidget>

#include <map>
#include <vector>

namespace orvantis {

// One bar per logical core with its current load (user + system), coloured by the heat thresholds,
// over a 0–100 % axis column and a row of core labels with their tier letters.
class CoreLoadBarChartView : public QWidget {
    Q_OBJECT
public:
    explicit CoreLoadBarChartView(double height, QWidget* parent = nullptr);

    void setCores(std::vector<CoreCPUSample> cores, std::map<int, CoreTier> coreTiers);
    // The bar plot's rectangle inside the widget.
    QRectF barPlotRect() const;

    // Geometry of core `index`'s bar in a bar plot of the given size (y grows downwards).
    static QRectF barRect(std::size_t index, std::size_t count, double load, double plotWidth, double plotHeight);
    // Every k-th core is labelled: the smallest k whose labels, `labelWidth` wide with a gap, fit in
    // k slots of `slotWidth` (many cores on a narrow card would overlap otherwise).
    static std::size_t labelStep(double slotWidth, double labelWidth);
    // The step at the current size and cores.
    std::size_t currentLabelStep() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double labelRowHeight() const;
    void measureLabels();

    std::vector<CoreCPUSample> cores_;
    std::map<int, CoreTier> coreTiers_;
    // Measured when the cores or their tiers change, not per paint.
    double widestLabel_ = 0;
    double labelRowHeight_ = 0;
    ChartGeometry::GuideStrips guides_;
};

}
