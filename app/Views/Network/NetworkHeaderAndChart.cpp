/*
 * Builds the network page's heading and its throughput chart, and fills both from the telemetry
 * store. The constructors only lay out child widgets and leave store-dependent texts empty;
 * refresh() writes those, so it has to run after a new sample or a language change. Wording and
 * number formats come from NetworkPageModel. In the chart card the hovered index ties things
 * together: the chart reports it, the card stores it and refreshes, and refresh() swaps the legend
 * for that sample's readout.
 */
#include "app/Views/Network/NetworkHeaderAndChart.hpp"

#include "app/Design/OutsideText.hpp"
#include "app/Design/TextStyles.hpp"
#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/LiveDualAreaChartView.hpp"
#include "app/Views/Network/NetworkPageModel.hpp"

#include <QHBoxLayout>

namespace orvantis {

NetworkHeader::NetworkHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("networkHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    title_ = new PageTitleBlock(this);
    // The badge is a child of title_, so the title block has to be created first.
    badge_ = new CapsuleBadge(TextStyles::caption(QFont::DemiBold), 10, 4, CapsuleBadge::Surface::glass, title_);
    badge_->setObjectName(QStringLiteral("primaryInterfaceBadge"));
    title_->titleRow()->addWidget(badge_, 0, Qt::AlignVCenter);
    // The stretch takes the spare width of the title row, which keeps the badge next to the title
    // instead of spreading the two apart.
    title_->titleRow()->addStretch(1);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    rates_ = new RatePairBlock(Theme::netDown(), Theme::netUp(), Theme::netDown(), this);
    rates_->setObjectName(QStringLiteral("networkRates"));
    row->addWidget(rates_, 0, Qt::AlignVCenter);
}

// The store is passed in on each call and not kept. The primary pointer leads into the store's
// current snapshot, so it is used within this call and not saved.
void NetworkHeader::refresh(const TelemetryStore& store)
{
    const ResolvedLanguage language = store.lang();
    const std::optional<NetworkSnapshot>& network = store.currentNetwork();
    title_->setTitle(NetworkPageModel::title(language));
    title_->setLine(NetworkPageModel::subtitle(network, language));
    const NetworkInterfaceSnapshot* primary = NetworkPageModel::primaryInterface(network);
    if (primary != nullptr)
        badge_->setContent(OutsideText::plain(primary->displayName), QColor(), Theme::netDown(), 0.18);
    // With no interface the badge keeps its last text but is hidden, so an old name does not show.
    badge_->setVisible(primary != nullptr);
    const NetworkPageModel::RateTile down = NetworkPageModel::downloadTile(network, language);
    const NetworkPageModel::RateTile up = NetworkPageModel::uploadTile(network, language);
    rates_->setColumns({down.label, down.value, down.total}, {up.label, up.value, up.total});
}

NetworkThroughputCard::NetworkThroughputCard(TelemetryStore& store, QWidget* parent)
    : GlassSectionCard(QString(), QString(), QStringLiteral("waveform.path.ecg"), Theme::netDown(), parent)
    , store_(store)
{
    setObjectName(QStringLiteral("networkThroughputCard"));
    auto* trailing = new QWidget(this);
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    readout_ = new CapsuleBadge(TextStyles::caption(QFont::DemiBold), 10, 4, CapsuleBadge::Surface::glass, trailing);
    readout_->setObjectName(QStringLiteral("networkReadout"));
    legend_ = new ChartLegend(Theme::netDown(), Theme::netUp(), trailing);
    row->addWidget(readout_);
    row->addWidget(legend_);
    setHeaderTrailing(trailing);
    // The label function asks the store for the language each time it is called, so axis labels
    // follow a language change without rebuilding the chart.
    chart_ = new LiveDualAreaChartView(Theme::netDown(), Theme::netUp(), 1.0,
                                       [this](double value) { return NetworkPageModel::yLabel(value, store_.lang()); }, 215,
                                       this);
    chart_->setObjectName(QStringLiteral("networkChart"));
    contentLayout()->addWidget(chart_);
    connect(chart_, &LiveDualAreaChartView::hoveredIndexWritten, this, [this](std::optional<int> index) {
        // Stored before refresh(), which reads hoveredIndex_ to choose between readout and legend.
        hoveredIndex_ = index;
        refresh();
    });
}

// isHidden() reflects the setVisible() call in refresh() even while the page itself is off screen;
// isVisible() would be false there and the readout would seem empty.
QString NetworkThroughputCard::readout() const { return readout_->isHidden() ? QString() : readout_->text(); }

void NetworkThroughputCard::refresh()
{
    const ResolvedLanguage language = store_.lang();
    setTitle(NetworkPageModel::chartTitle(language));
    setSubtitle(NetworkPageModel::chartSubtitle(language));
    legend_->setLabels(NetworkPageModel::downloadLegend(language), NetworkPageModel::uploadLegend(language));
    chart_->setAccessibleName(title());
    const std::vector<TelemetryHistoryPoint>& history = store_.history();
    // Both lists follow the order of the history, one value per point, so an index reported by the
    // chart picks the same sample in history.
    std::vector<double> down;
    std::vector<double> up;
    down.reserve(history.size());
    up.reserve(history.size());
    for (const TelemetryHistoryPoint& point : history) {
        down.push_back(point.netRxMBps);
        up.push_back(point.netTxMBps);
    }
    chart_->setValues(std::move(down), std::move(up));
    chart_->setHoveredIndex(hoveredIndex_);
    // The index outlives the history it was taken from, so it is checked against the present size:
    // index 59 with 40 points left shows the legend instead of reading past the end.
    const bool hovered = hoveredIndex_ && *hoveredIndex_ >= 0 && static_cast<std::size_t>(*hoveredIndex_) < history.size();
    if (hovered)
        readout_->setContent(NetworkPageModel::readout(history[static_cast<std::size_t>(*hoveredIndex_)], language), QColor(),
                             QColor(), 0);
    readout_->setVisible(hovered);
    legend_->setVisible(!hovered);
}

}
