#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"
#include "core/Models/Instant.hpp"

namespace orvantis {

class TelemetryStore;
class SpecTileGrid;
class CapsuleBar;
class StyledLabel;
class PlainDivider;

// Storage: the root volume's usage bar and its capacity, used and available tiles.
class StorageCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit StorageCard(QWidget* parent = nullptr);
    void refresh(const TelemetryStore& store);
    CapsuleBar* bar() const { return bar_; }
    SpecTileGrid* grid() const { return grid_; }
    StyledLabel* unavailableLabel() const { return unavailable_; }

private:
    CapsuleBar* bar_ = nullptr;
    SpecTileGrid* grid_ = nullptr;
    StyledLabel* unavailable_ = nullptr;
};

// System and power: version, kernel, uptime and this machine's thermal state, and the battery when
// the host has one.
class SystemPowerCard : public GlassSectionCard {
    Q_OBJECT
public:
    explicit SystemPowerCard(QWidget* parent = nullptr);
    void refresh(const TelemetryStore& store, Instant now);
    SpecTileGrid* grid() const { return grid_; }
    SpecTileGrid* batteryGrid() const { return batteryGrid_; }

private:
    SpecTileGrid* grid_ = nullptr;
    PlainDivider* batteryDivider_ = nullptr;
    SpecTileGrid* batteryGrid_ = nullptr;
};

}
