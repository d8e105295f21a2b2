#pragma once

#include <QWidget>

namespace orvantis {

// The main window's full-size background: a diagonal gradient with three soft glows, dark or light
// after the application palette.
class AmbientBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit AmbientBackdrop(QWidget* parent = nullptr);

    // Paints the backdrop for the given scheme into rect (also used by windows that draw it themselves).
    static void paint(QPainter& painter, const QRectF& rect, bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}
