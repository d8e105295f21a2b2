/*
 * Declares the interface tile and the card that arranges such tiles in a grid. The card reads the
 * store in refresh(), turns each interface into an InterfaceTile and hands it to a tile view,
 * which only displays it. Layout depends on the card's width alone, through columnsFor().
 */
#pragma once

#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/GlassSectionCard.hpp"
#include "app/Views/Network/NetworkPageModel.hpp"

#include <string>
#include <unordered_map>
#include <vector>

class QGridLayout;

namespace orvantis {

class TelemetryStore;

// One interface: state dot, name, live rates, addresses on one line and the raw counters.
class InterfaceTileView : public FilledPlate {
    Q_OBJECT
public:
    explicit InterfaceTileView(QWidget* parent);
    void setTile(const NetworkPageModel::InterfaceTile& tile);
    const NetworkPageModel::InterfaceTile& tile() const { return tile_; }
    StateDot* dot() const { return dot_; }

private:
    // The values last passed to setTile(), kept so that tile() can return them.
    NetworkPageModel::InterfaceTile tile_;
    StateDot* dot_ = nullptr;
    ToneLabel* name_ = nullptr;
    ToneLabel* rates_ = nullptr;
    ToneLabel* addresses_ = nullptr;
    ToneLabel* totals_ = nullptr;
};

// The grid of interface tiles, kept by interface name: as many columns of 260 to 420 as fit.
class NetworkInterfacesCard : public GlassSectionCard {
    Q_OBJECT
public:
    static constexpr int minimumColumnWidth = 260;
    static constexpr int maximumColumnWidth = 420;
    static constexpr int gap = 10;

    NetworkInterfacesCard(TelemetryStore& store, QWidget* parent = nullptr);
    void refresh();
    std::vector<InterfaceTileView*> tiles() const { return order_; }
    int columnCount() const { return columns_; }
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    TelemetryStore& store_;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    // Keyed by interface id; holds the same views as order_, which adds their sequence. The
    // widgets are children of grid_.
    std::unordered_map<std::string, InterfaceTileView*> tiles_;
    std::vector<InterfaceTileView*> order_;
    // Columns in the present layout; 0 until arrange() has run once.
    int columns_ = 0;
};

}
