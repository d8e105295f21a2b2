#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Memory/MemoryPageModel.hpp"

#include <QAbstractButton>
#include <QPixmap>

#include <array>
#include <vector>

namespace orvantis {

class TelemetryStore;
class StatTileView;

// One of the top memory processes, painted: icon, name and resident memory. A click shows the process
// in the process table.
class MemoryProcessRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit MemoryProcessRow(QWidget* parent = nullptr);

    void setProcess(const ProcessEntry& entry, ResolvedLanguage language);
    std::int32_t pid() const { return pid_; }
    QString name() const { return name_; }
    QString valueText() const { return value_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t pid_ = 0;
    QString name_;
    QString value_;
    QString iconKey_;
    QPixmap icon_;
};

// The eight memory figures as tiles, and the five processes using the most memory.
class MemoryMetricsRow : public QWidget {
    Q_OBJECT
public:
    MemoryMetricsRow(TelemetryStore& store, QWidget* parent = nullptr);

    void refresh();
    GlassSectionCard* metricsCard() const { return metrics_; }
    GlassSectionCard* topCard() const { return top_; }
    const std::array<StatTileView*, 8>& tiles() const { return tiles_; }
    // The shown rows, in order.
    std::vector<MemoryProcessRow*> rows() const;

private:
    TelemetryStore& store_;
    GlassSectionCard* metrics_ = nullptr;
    GlassSectionCard* top_ = nullptr;
    std::array<StatTileView*, 8> tiles_{};
    std::array<MemoryProcessRow*, MemoryPageModel::topRowCount> rows_{};
};

}
