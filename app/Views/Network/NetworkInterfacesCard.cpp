/*
 * Shows one tile per network interface in a grid whose column count follows the card's width.
 * refresh() matches the store's interfaces to the existing tiles by id, reuses those, creates or
 * deletes the rest, and calls arrange() when the order of tiles changed. resizeEvent() calls
 * arrange() when another number of columns fits. Both paths share order_ and columns_, which
 * describe the grid as last laid out.
 */
#include "app/Views/Network/NetworkInterfacesCard.hpp"

#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace orvantis {

InterfaceTileView::InterfaceTileView(QWidget* parent)
    : FilledPlate(12, 0.04, parent)
{
    setMaximumWidth(NetworkInterfacesCard::maximumColumnWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    dot_ = new StateDot(this);
    name_ = new ToneLabel(TextStyles::subheadline(QFont::DemiBold), ToneLabel::Tone::primary, this);
    name_->setElide(Qt::ElideRight);
    rates_ = new ToneLabel(TextStyles::caption2(QFont::DemiBold), ToneLabel::Tone::secondary, this);
    top->addWidget(dot_, 0, Qt::AlignVCenter);
    top->addWidget(name_, 1);
    top->addWidget(rates_, 0);
    column->addLayout(top);
    addresses_ = new ToneLabel(TextStyles::caption(), ToneLabel::Tone::secondary, this);
    addresses_->setElide(Qt::ElideRight);
    column->addWidget(addresses_);
    totals_ = new ToneLabel(TextStyles::caption2(), ToneLabel::Tone::secondary, this);
    totals_->setElide(Qt::ElideRight);
    column->addWidget(totals_);
}

void InterfaceTileView::setTile(const NetworkPageModel::InterfaceTile& tile)
{
    tile_ = tile;
    // An interface that is down gets an invalid QColor, leaving the dot's look to StateDot.
    dot_->setColor(tile.isUp ? Theme::liveGreen() : QColor());
    name_->setPlain(tile.name);
    rates_->setPlain(tile.rates);
    addresses_->setPlain(tile.addresses);
    totals_->setPlain(tile.totals);
    setAccessibleName(tile.name + QStringLiteral(", ") + tile.addresses);
}

NetworkInterfacesCard::NetworkInterfacesCard(TelemetryStore& store, QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("wifi"), Theme::netDown(), parent)
    , store_(store)
{
    setObjectName(QStringLiteral("networkInterfacesCard"));
    grid_ = new QWidget(this);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(gap);
    contentLayout()->addWidget(grid_);
}

int NetworkInterfacesCard::columnsFor(int width)
{
    // n columns need n * 260 + (n - 1) * 10, so adding one gap to the width lets each column count
    // as 270. A width of 800 gives 810 / 270 = 3, while 799 gives 2. Narrow or negative widths
    // still give one column, which keeps arrange() from dividing by zero.
    return std::max(1, (width + gap) / (minimumColumnWidth + gap));
}

void NetworkInterfacesCard::resizeEvent(QResizeEvent* event)
{
    GlassSectionCard::resizeEvent(event);
    // The card's content is inset 16 on each side.
    if (columnsFor(event->size().width() - 32) != columns_)
        arrange();
}

void NetworkInterfacesCard::arrange()
{
    const int columns = columnsFor(width() - 32);
    for (InterfaceTileView* tile : order_)
        gridLayout_->removeWidget(tile);
    // A QGridLayout keeps the stretch of columns that have become empty. Going from 3 columns to
    // 2, the loop also visits column 2 and sets it to 0, or it would go on taking a share of the
    // width.
    for (int c = 0; c < std::max(columns, columns_); ++c)
        gridLayout_->setColumnStretch(c, c < columns ? 1 : 0);
    // Tiles fill row by row: with 3 columns, tile 4 goes to row 1, column 1.
    for (std::size_t i = 0; i < order_.size(); ++i)
        gridLayout_->addWidget(order_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    columns_ = columns;
}

void NetworkInterfacesCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    const std::optional<NetworkSnapshot>& network = store_.currentNetwork();
    // A lasting empty list, so the reference below has something to bind to before the first
    // snapshot and no interface list is copied.
    static const std::vector<NetworkInterfaceSnapshot> none;
    const std::vector<NetworkInterfaceSnapshot>& interfaces = network ? network->interfaces : none;
    setTitle(NetworkPageModel::interfacesTitle(interfaces.size(), language));
    setSubtitle(NetworkPageModel::interfacesSubtitle(language));
    std::unordered_map<std::string, InterfaceTileView*> kept;
    std::vector<InterfaceTileView*> order;
    for (const NetworkInterfaceSnapshot& interface : interfaces) {
        // A repeated id keeps its first entry. A second tile for it would find no place in the map
        // and so would not be deleted with the others later.
        if (kept.contains(interface.id))
            continue;
        InterfaceTileView* view = nullptr;
        if (const auto found = tiles_.find(interface.id); found != tiles_.end()) {
            view = found->second;
            // Reused tiles leave tiles_, so what remains after the loop belongs to interfaces that
            // went.
            tiles_.erase(found);
        } else {
            view = new InterfaceTileView(grid_);
        }
        view->setTile(NetworkPageModel::interfaceTile(interface, language));
        kept.emplace(interface.id, view);
        order.push_back(view);
    }
    // Deleting waits until the new tiles exist, so no new tile can get the address of a deleted
    // one and make the order comparison below miss a change.
    for (auto& [id, gone] : tiles_)
        delete gone;
    tiles_ = std::move(kept);
    if (order != order_) {
        // Replaced before arrange(), which walks order_ and must not meet the tiles just deleted.
        order_ = std::move(order);
        arrange();
    }
}

}
