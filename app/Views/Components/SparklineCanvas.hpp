#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

namespace orvantis {

// Mini line chart: a line over a soft gradient fill, optional dashed guides and a dot on the newest
// sample. It has no size of its own and draws into whatever frame it is given.
class SparklineCanvas : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double maxValue = 1;
        QColor primaryColor;
        bool showGrid = false;
        bool showLiveDot = false;
        double lineWidth = 1.5;
    };

    SparklineCanvas(std::vector<double> values, double maxValue, QColor primaryColor, bool showGrid,
                    bool showLiveDot, double lineWidth, QWidget* parent = nullptr);

    void setValues(std::vector<double> values, double maxValue);
    const std::vector<double>& values() const { return values_; }
    // Stored as at least 0.001; NaN gives 0.001.
    double maxValue() const { return style_.maxValue; }

    // Draws a sparkline into rect; shared with the views that draw one inside their own painting.
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<double>& values, const Style& style);
    // The dashed guides alone (what showGrid adds), for views that keep them in a cached background.
    static void paintGrid(QPainter& painter, const QRectF& rect);
    static double storedMaxValue(double maxValue);
    // The y of a value inside a drawing area of height h (y grows downwards).
    static double yFor(double value, double maxValue, double height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    Style style_;
};

}
