#pragma once

#include "app/Views/CPU/CPUPageModel.hpp"

#include <QWidget>

#include <optional>

namespace orvantis {

class TelemetryStore;

// The page's title with the topology and temperature pills, the brand line, and the live load box at
// the trailing edge; painted in one widget.
class CPUHeader : public QWidget {
    Q_OBJECT
public:
    explicit CPUHeader(QWidget* parent = nullptr);

    void refresh(const TelemetryStore& store);
    QString title() const { return title_; }
    QString topologyText() const { return topology_; }
    std::optional<QString> temperatureText() const { return temperature_; }
    QColor temperatureColor() const { return temperatureColor_; }
    QString brandLine() const { return brand_; }
    const CPUPageModel::LoadFigures& loadFigures() const { return load_; }
    QRectF loadBoxRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double loadBoxWidth() const;

    QString title_;
    QString topology_;
    std::optional<QString> temperature_;
    QColor temperatureColor_;
    QString brand_;
    CPUPageModel::LoadFigures load_;
};

}
