#pragma once

#include "app/Views/CPU/CPUPageModel.hpp"

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <vector>

namespace orvantis {

class TelemetryStore;
class GlassSectionCard;

// One metric: a caption over a value cut with an ellipsis when too long.
class CPUInfoTile : public QWidget {
    Q_OBJECT
public:
    explicit CPUInfoTile(QWidget* parent);

    void setTile(const CPUPageModel::MetricTile& tile);
    const CPUPageModel::MetricTile& tile() const { return tile_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPUPageModel::MetricTile tile_;
};

// One of the top processes: 18 px icon, name on one line, its CPU figure in its heat colour. A click
// shows it in the process table.
class CPUProcessRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit CPUProcessRow(QWidget* parent);

    void setProcess(const ProcessEntry& entry, const CPUPageModel::ProcessFigure& figure);
    std::int32_t pid() const { return pid_; }
    QString name() const { return name_; }
    const CPUPageModel::ProcessFigure& figure() const { return figure_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t pid_ = 0;
    QString name_;
    QString iconKey_;
    QPixmap icon_;
    CPUPageModel::ProcessFigure figure_;
};

// The bottom row: the nine metric tiles beside the five processes using the most CPU (320 pt wide).
class CPUMetricsSection : public QWidget {
    Q_OBJECT
public:
    explicit CPUMetricsSection(TelemetryStore& store, QWidget* parent = nullptr);

    void refresh();
    GlassSectionCard* metricsCard() const { return metricsCard_; }
    GlassSectionCard* topCard() const { return topCard_; }
    const std::array<CPUInfoTile*, 9>& tiles() const { return tiles_; }
    // The rows shown, in order.
    std::vector<CPUProcessRow*> rows() const;

private:
    TelemetryStore& store_;
    GlassSectionCard* metricsCard_ = nullptr;
    GlassSectionCard* topCard_ = nullptr;
    std::array<CPUInfoTile*, 9> tiles_{};
    std::array<CPUProcessRow*, 5> rows_{};
};

}
