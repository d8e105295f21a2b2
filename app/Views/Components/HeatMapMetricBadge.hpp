#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace orvantis {

// A table value as a rounded pill whose tint and leading fill bar grow with a ratio from 0 to 1;
// the text, formatted by the caller, sits at the trailing edge.
class HeatMapMetricBadge : public QWidget {
    Q_OBJECT
public:
    HeatMapMetricBadge(QString text, double ratio, QColor color, QWidget* parent = nullptr);

    void setValue(QString text, double ratio);
    void setColor(const QColor& color);
    const QString& text() const { return text_; }
    // Stored clamped to 0...1; below 0 and NaN give 0.
    double ratio() const { return ratio_; }
    static double clampedRatio(double ratio);
    // The fill bar inside a cell of the given width.
    static QRectF fillBarRect(double ratio, const QSizeF& cell);
    QSize sizeHint() const override;
    // Draws a badge into cell; shared with the views that draw badges inside their own painting.
    static void paint(QPainter& painter, const QRectF& cell, const QString& text, double ratio, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    double ratio_ = 0;
    QColor color_;
};

}
