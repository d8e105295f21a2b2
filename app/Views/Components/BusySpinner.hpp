#pragma once

#include <QTimer>
#include <QWidget>

namespace orvantis {

// The small spinning indicator: a turning arc, 16 × 16, that runs only while shown.
class BusySpinner final : public QWidget {
public:
    explicit BusySpinner(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int angle_ = 0;
};

}
