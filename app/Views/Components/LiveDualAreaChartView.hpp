#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace orvantis {

class ChartHoverLayer;

// Two overlaid series on a "nice" scale derived from their peak; each list is stretched over the full
// width by its own length. Hover uses the longer list's length.
class LiveDualAreaChartView : public QWidget {
    Q_OBJECT
public:
    using LabelFormatter = std::function<QString(double)>;

    LiveDualAreaChartView(QColor primaryColor, QColor secondaryColor, double minimumScaleMax,
                          LabelFormatter yLabelFormatter, double height, QWidget* parent = nullptr);

    void setValues(std::vector<double> primaryValues, std::vector<double> secondaryValues);
    void setHoveredIndex(std::optional<int> index);
    std::optional<int> hoveredIndex() const { return hoveredIndex_; }
    QRectF plotRect() const;
    double computedMax() const { return computedMax(primary_, secondary_, minimumScaleMax_); }

    // max(peak × 1.18, minimum) rounded up to 1.2, 2, 4, 6 or 10 times a power of ten; the minimum is
    // taken as at least 0.1.
    static double computedMax(const std::vector<double>& primary, const std::vector<double>& secondary,
                              double minimumScaleMax);

signals:
    void hoveredIndexWritten(std::optional<int> index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::size_t pointCount() const { return std::max(primary_.size(), secondary_.size()); }
    std::vector<double> ticks() const;
    void writeHover(std::optional<int> index);
    void placeHoverLayer();

    std::vector<double> primary_;
    std::vector<double> secondary_;
    QColor primaryColor_;
    QColor secondaryColor_;
    double minimumScaleMax_;
    LabelFormatter formatter_;
    std::optional<int> hoveredIndex_;
    ChartHoverLayer* hoverLayer_ = nullptr;
};

}
