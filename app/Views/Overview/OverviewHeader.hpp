/*
 * Declares a self-painted header widget that caches its two texts between refreshes.
 */
#pragma once

#include <QWidget>

namespace orvantis {

class TelemetryStore;

// The page title and the machine line under it.
class OverviewHeader : public QWidget {
    Q_OBJECT
public:
    explicit OverviewHeader(QWidget* parent = nullptr);

    // The store is used only during the call and not kept.
    void refresh(const TelemetryStore& store);
    QString title() const { return title_; }
    QString machineLine() const { return machineLine_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    // Holds the line after its reduction to plain text.
    QString machineLine_;
};

}
