/*
 * Turns a list of core samples into tiles for two page regions: a grid card with detailed,
 * clickable tiles, and a heat map section with heat cells above a bar chart. Both follow one
 * pattern: the constructor builds the widgets without texts, and refresh sets the titles and hands
 * over a complete new tile list. contextFor adds the topology of the single core to the context
 * they share. Tiles and bars keep the order of the shown list.
 */
#include "app/Views/CPU/CPUCoreRegions.hpp"

#include "app/Design/Theme.hpp"
#include "app/Views/Components/CoreLoadBarChartView.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"

#include <QVBoxLayout>

namespace orvantis {

namespace {

// setMode tells the first two apart by their minimum tile width, 160 against 185, so these two
// values must stay different.
constexpr CoreTileGrid::Geometry splitGeometry{160, 230, 12, 46, CoreTileGrid::Style::detailed};
constexpr CoreTileGrid::Geometry allCoresGeometry{185, 260, 12, 62, CoreTileGrid::Style::detailed};
constexpr CoreTileGrid::Geometry heatGeometry{118, 152, 10, 0, CoreTileGrid::Style::heat};

// Works on a copy, so one core's topology does not leak into the next. Without an index the
// topology is null, which is the case on a host with a single tier.
CPUPageModel::CoreContext contextFor(const CoreRegionInput& input, int coreId)
{
    CPUPageModel::CoreContext context = input.context;
    context.topology = input.topologies ? CPUPageModel::find(*input.topologies, coreId) : nullptr;
    return context;
}

}

CPUCoreGridCard::CPUCoreGridCard(QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("square.grid.3x3.topleft.filled"), Theme::cpuUser(), parent)
{
    setObjectName(QStringLiteral("cpuCoreGridCard"));
    // Starts in the split geometry, so a first setMode for the split mode changes nothing.
    grid_ = new CoreTileGrid(splitGeometry, this);
    grid_->setObjectName(QStringLiteral("cpuCoreGrid"));
    connect(grid_, &CoreTileGrid::tileClicked, this, &CPUCoreGridCard::coreClicked);
    contentLayout()->addWidget(grid_);
}

// Any mode other than allCores gets the split geometry. The grid is touched only when the geometry
// really differs, so this may be called on every tick.
void CPUCoreGridCard::setMode(CPUMode mode)
{
    const CoreTileGrid::Geometry& geometry = mode == CPUMode::allCores ? allCoresGeometry : splitGeometry;
    if (grid_->tileGeometry().minimumTileWidth != geometry.minimumTileWidth)
        grid_->setTileGeometry(geometry);
}

void CPUCoreGridCard::refresh(const CoreRegionInput& input)
{
    const ResolvedLanguage language = input.context.language;
    setTitle(CPUPageModel::gridTitle(input.shown.size(), language));
    setSubtitle(CPUPageModel::gridSubtitle(language));
    grid_->setAccessibleName(title());
    std::vector<CoreTileGrid::Tile> tiles;
    tiles.reserve(input.shown.size());
    // With no selection the optional is empty and equals no id, so no tile is marked as selected.
    for (const CoreCPUSample& core : input.shown)
        tiles.push_back(CPUPageModel::gridTile(core, contextFor(input, core.id),
                                               CPUPageModel::coreSeries(input.perCoreHistory, core.id),
                                               input.selectedCoreID == core.id));
    grid_->setTiles(std::move(tiles));
}

CPUHeatmapSection::CPUHeatmapSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("cpuHeatmapSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    heatCard_ = new GlassSectionCard(QString(), QString(), QStringLiteral("flame.fill"), Theme::cpuSystem(), this);
    heatCard_->setObjectName(QStringLiteral("cpuHeatCard"));
    // The same grid class in its heat style; its tileClicked is left unconnected here, so a click
    // on a cell is not reported.
    cells_ = new CoreTileGrid(heatGeometry, heatCard_);
    cells_->setObjectName(QStringLiteral("cpuHeatCells"));
    // Heat cells are not buttons.
    cells_->setCursor(Qt::ArrowCursor);
    heatCard_->contentLayout()->addWidget(cells_);
    column->addWidget(heatCard_);
    barCard_ = new GlassSectionCard(QString(), QString(), QStringLiteral("chart.bar.fill"), Theme::cpuUser(), this);
    barCard_->setObjectName(QStringLiteral("cpuBarCard"));
    bars_ = new CoreLoadBarChartView(192, barCard_);
    bars_->setObjectName(QStringLiteral("cpuBarChart"));
    barCard_->contentLayout()->addWidget(bars_);
    column->addWidget(barCard_);
}

// Tiers arrive by two routes: the cells get theirs through the topology in the context, the bars
// through coreTiers. The selection and the history in the input are not used here.
void CPUHeatmapSection::refresh(const CoreRegionInput& input, const std::map<int, CoreTier>& coreTiers)
{
    const ResolvedLanguage language = input.context.language;
    heatCard_->setTitle(CPUPageModel::heatTitle(language));
    heatCard_->setSubtitle(CPUPageModel::heatSubtitle(language));
    barCard_->setTitle(CPUPageModel::barChartTitle(language));
    barCard_->setSubtitle(CPUPageModel::barChartSubtitle(language));
    // The accessible names repeat the card titles, so they are set after them.
    cells_->setAccessibleName(heatCard_->title());
    bars_->setAccessibleName(barCard_->title());
    std::vector<CoreTileGrid::Tile> cells;
    cells.reserve(input.shown.size());
    for (const CoreCPUSample& core : input.shown)
        cells.push_back(CPUPageModel::heatCell(core, contextFor(input, core.id)));
    cells_->setTiles(std::move(cells));
    // Cells and bars are fed from the same list in the same refresh, so they describe the same
    // cores.
    bars_->setCores(input.shown, coreTiers);
}

}
