#pragma once

#include "app/Views/Components/GlassSectionCard.hpp"

namespace orvantis {

class TelemetryStore;
class CoreTileGrid;
class GlassButton;

// One tile per logical core with its load and recent history; a tile or the header button shows the
// CPU page.
class OverviewCoresPreview : public GlassSectionCard {
    Q_OBJECT
public:
    OverviewCoresPreview(TelemetryStore& store, QWidget* parent = nullptr);

    void refresh();
    CoreTileGrid* grid() const { return grid_; }
    GlassButton* openButton() const { return open_; }

private:
    TelemetryStore& store_;
    CoreTileGrid* grid_ = nullptr;
    GlassButton* open_ = nullptr;
};

}
