#pragma once

#include "core/Models/CoreTopology.hpp"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace orvantis {

// How tiles flow in a row of width W: as many columns as fit at the minimum width with the spacing
// between them, each as wide as the row allows up to the maximum, the row centred. Shared by every
// grid of core tiles.
struct TileFlow {
    int columns = 1;
    double tileWidth = 0;
    double leftInset = 0;

    static TileFlow compute(double width, double minimumWidth, double maximumWidth, double spacing);
    int rows(std::size_t tileCount) const;
};

// A grid of core tiles drawn by one widget: each tile shows a label, an optional tier badge, a figure
// in the tile's colour and a sparkline, over tinted glass whose chrome is kept as pixmaps per size,
// colour and scheme. Only the tiles inside the paint region are drawn. A click on a tile emits
// tileClicked with its core id; the tooltip is the tile's own (none when empty). New tiles repaint only
// the tiles whose look changed, and texts are laid out once per distinct string.
//
// Three looks share the flow: the compact preview tile, the detailed tile (larger figure, sparkline
// with grid and live dot, a load bar, a selection border) and the heat cell (centred name, a large
// figure and a detail line, no sparkline).
class CoreTileGrid : public QWidget {
    Q_OBJECT
public:
    enum class Style { compact, detailed, heat };

    struct Geometry {
        double minimumTileWidth = 118;
        double maximumTileWidth = 158;
        double spacing = 10;
        double sparkHeight = 28;
        Style style = Style::compact;
    };

    struct Tile {
        int coreId = 0;
        QString label;
        QString value;
        QColor color;
        // Opacity of the colour behind the tile.
        double tintOpacity = 0.02;
        std::optional<CoreTier> badge;
        std::vector<double> spark;
        double sparkMax = 100;
        QString tooltip;
        // Detailed tiles: the load bar's filled share (0…1) and the selection border.
        double barFraction = 0;
        bool selected = false;
        // Heat cells: the line under the figure.
        QString detail;
    };

    explicit CoreTileGrid(Geometry geometry, QWidget* parent = nullptr);
    ~CoreTileGrid() override;

    void setTiles(std::vector<Tile> tiles);
    // Another width range and sparkline height (a page's layout modes share one grid).
    void setTileGeometry(Geometry geometry);
    const Geometry& tileGeometry() const { return geometry_; }
    const std::vector<Tile>& tiles() const { return tiles_; }
    // The tile's rectangle at the current width; empty for an index out of range.
    QRectF tileRect(std::size_t index) const;
    std::optional<std::size_t> tileAt(const QPointF& point) const;
    double tileHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tileClicked(int coreId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Caches;
    // A tile's background: its colour's shape, drawn at the tile's tint opacity, under the glass; or
    // both in one (for tiles whose tint opacity takes a few values, unlike a heat cell's).
    enum class ChromeLayer { tint, glass, tintedGlass };

    Caches& caches() const;
    TileFlow flow() const;
    QRectF tileRect(std::size_t index, const TileFlow& flow) const;
    QPixmap chrome(const QSizeF& size, const QColor& color, bool selected, ChromeLayer layer, double tintOpacity = 1);
    void paintCompact(QPainter& painter, const QRectF& bounds, const Tile& tile) const;
    void paintDetailed(QPainter& painter, const QRectF& bounds, const Tile& tile) const;
    void paintHeat(QPainter& painter, const QRectF& bounds, const Tile& tile) const;

    Geometry geometry_;
    std::vector<Tile> tiles_;
    std::optional<std::size_t> pressed_;
    // Fonts, their laid-out texts, the tile height and the chrome pixmaps; dropped after a font or
    // geometry change.
    mutable std::unique_ptr<Caches> caches_;
};

}
