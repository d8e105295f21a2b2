/*
 * Shows the logical cores as a grid of clickable tiles inside a titled card. The constructor wires
 * the header button and the grid to the same target section, and refresh() rebuilds the texts and
 * the whole tile list from the store. OverviewModel turns each core sample into a tile, so this
 * class holds no formatting rules of its own.
 */
#include "app/Views/Overview/OverviewCoresPreview.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Overview/OverviewModel.hpp"

#include <QVBoxLayout>

namespace orvantis {

OverviewCoresPreview::OverviewCoresPreview(TelemetryStore& store, QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("square.grid.3x3.fill"), Theme::cpuUser(), parent)
    , store_(store)
{
    setObjectName(QStringLiteral("overviewCoresCard"));
    setTitleWraps(true);
    open_ = new GlassButton(QString(), TextStyles::caption(QFont::DemiBold), this);
    connect(open_, &GlassButton::clicked, this, [this] { store_.setSelectedSection(NavSection::cpu); });
    setHeaderTrailing(open_);
    grid_ = new CoreTileGrid({118, 158, 10, 28}, this);
    grid_->setObjectName(QStringLiteral("overviewCoreGrid"));
    // The handler takes no tile argument: whichever core is clicked, the same CPU section opens.
    connect(grid_, &CoreTileGrid::tileClicked, this, [this] { store_.setSelectedSection(NavSection::cpu); });
    contentLayout()->addWidget(grid_);
}

void OverviewCoresPreview::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const HardwareInfo& hardware = store_.hardware();
    setTitle(OverviewModel::coresTitle(hardware.logicalCores, language));
    setSubtitle(OverviewModel::coresSubtitle(hardware, language));
    const std::string_view open = store_.text("Otwórz widok wszystkich rdzeni →", "Open all cores view →");
    open_->setLabel(QString::fromUtf8(open.data(), static_cast<qsizetype>(open.size())));
    // Uses the title set above, so the order matters.
    grid_->setAccessibleName(title());
    std::vector<CoreTileGrid::Tile> tiles;
    // Without a CPU snapshot the list stays empty, and setTiles() below still runs, so tiles from
    // an earlier sample do not linger.
    if (const auto& cpu = store_.currentCPU()) {
        tiles.reserve(cpu->cores.size());
        for (const CoreCPUSample& core : cpu->cores)
            tiles.push_back(OverviewModel::coreTile(core, hardware, store_.perCoreHistory(), language));
    }
    grid_->setTiles(std::move(tiles));
}

}
