#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"

#include <vector>

class QScreen;
class QVBoxLayout;

namespace orvantis {

class TelemetryStore;
class SpecTileGrid;
class StyledLabel;

// Processor and memory: the host's CPU, memory and caches as tiles.
class ProcessorMemoryCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit ProcessorMemoryCard(QWidget* parent = nullptr);
    void refresh(const TelemetryStore& store);
    SpecTileGrid* grid() const { return grid_; }

private:
    SpecTileGrid* grid_ = nullptr;
};

// One screen of this machine: name and scale on the left, pixel and point sizes on the right.
class DisplayRowView : public QWidget {
    Q_OBJECT
public:
    explicit DisplayRowView(QWidget* parent = nullptr);
    void setRow(const SystemInfoModel::DisplayRow& row);
    const SystemInfoModel::DisplayRow& row() const { return row_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SystemInfoModel::DisplayRow row_;
    StyledLabel* name_ = nullptr;
    StyledLabel* detail_ = nullptr;
    StyledLabel* pixels_ = nullptr;
    StyledLabel* points_ = nullptr;
};

// Graphics and displays: the host's GPU as tiles and this machine's screens, in the platform's order.
class GraphicsDisplaysCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit GraphicsDisplaysCard(QWidget* parent = nullptr);
    void refresh(const TelemetryStore& store);
    SpecTileGrid* grid() const { return grid_; }
    StyledLabel* displaysHeading() const { return heading_; }
    const std::vector<DisplayRowView*>& displayRows() const { return rows_; }
    // The screen's facts as the rows read them.
    static SystemInfoModel::ScreenFacts factsOf(const QScreen& screen);

signals:
    // The screen list changed: the rows were remade and want their texts.
    void screensChanged();

private:
    void remakeRows();

    SpecTileGrid* grid_ = nullptr;
    StyledLabel* heading_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<DisplayRowView*> rows_;
};

}
