/*
 * Builds the CPU page's column and holds its choices: mode, core order, tier filter and inspected
 * core. Signals from the child widgets change one of these and refresh at once, while store
 * signals schedule a refresh; refreshRegions then hands the current state to the regions. The
 * chart, grid and heat map are shown or hidden by applyMode, the tier strip and inspector during
 * the refresh itself. The topology index and tier map are derived from the hardware, so they must
 * be rebuilt before a refresh reads them.
 */
#include "app/Views/CPU/CPUPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/CPU/CPUControlsStrip.hpp"
#include "app/Views/CPU/CPUCoreInspector.hpp"
#include "app/Views/CPU/CPUCoreRegions.hpp"
#include "app/Views/CPU/CPUHeader.hpp"
#include "app/Views/CPU/CPUMetricsSection.hpp"
#include "app/Views/CPU/CPUOverallChartCard.hpp"
#include "app/Views/CPU/CPUTierStrip.hpp"

#include <QVBoxLayout>

namespace orvantis {

CPUPerformanceView::CPUPerformanceView(TelemetryStore& store, QWidget* parent, FlightWindowQuery::Runner runner)
    : ScrollingPage(QStringLiteral("cpuPage"), parent)
    , store_(store)
{
    QWidget* column = columnWidget();
    QVBoxLayout* stack = this->column();
    header_ = new CPUHeader(column);
    stack->addWidget(header_);
    controls_ = new CPUControlsStrip(column);
    stack->addWidget(controls_);
    tierStrip_ = new CPUTierStrip(column);
    stack->addWidget(tierStrip_);
    chart_ = new CPUOverallChartCard(store_, column, std::move(runner));
    stack->addWidget(chart_);
    inspector_ = new CPUCoreInspector(column);
    inspector_->hide();
    grid_ = new CPUCoreGridCard(column);
    // The inspector sits between the chart and the grid in split mode and above the grid otherwise,
    // which is the same place in the column.
    stack->addWidget(inspector_);
    stack->addWidget(grid_);
    heatmap_ = new CPUHeatmapSection(column);
    stack->addWidget(heatmap_);
    metrics_ = new CPUMetricsSection(store_, column);
    stack->addWidget(metrics_);
    stack->addStretch(1);

    connect(controls_, &CPUControlsStrip::modeChosen, this, &CPUPerformanceView::setMode);
    connect(controls_, &CPUControlsStrip::sortOrderChosen, this, &CPUPerformanceView::setCoreSortOrder);
    connect(tierStrip_, &CPUTierStrip::tierPressed, this, &CPUPerformanceView::pressTier);
    connect(grid_, &CPUCoreGridCard::coreClicked, this, &CPUPerformanceView::toggleCore);
    connect(inspector_, &CPUCoreInspector::closeRequested, this, &CPUPerformanceView::closeInspector);

    const auto watch = [this](auto signal) { connect(&store_, signal, this, &CPUPerformanceView::scheduleRefresh); };
    // Hardware has its own handler because the lookups must be rebuilt before the refresh is
    // scheduled; the other signals need only the refresh.
    connect(&store_, &TelemetryStore::hardwareChanged, this, [this] {
        hardwareChanged();
        scheduleRefresh();
    });
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::currentCPUChanged);
    watch(&TelemetryStore::currentThermalChanged);
    watch(&TelemetryStore::historyChanged);
    watch(&TelemetryStore::perCoreHistoryChanged);
    watch(&TelemetryStore::processCountChanged);
    watch(&TelemetryStore::totalThreadCountChanged);
    watch(&TelemetryStore::topCPUProcessesChanged);
    watch(&TelemetryStore::useNormalizedCPUScaleChanged);
    // The order matters: the lookups come first, then the visibility, since the refresh uses the
    // lookups and skips a hidden chart.
    hardwareChanged();
    applyMode();
    refreshNow();
}

CPUPerformanceView::~CPUPerformanceView() = default;

void CPUPerformanceView::hardwareChanged()
{
    const HardwareInfo& hardware = store_.hardware();
    topologies_ = CPUPageModel::topologyIndex(hardware);
    // emplace never overwrites an existing key, so without clearing, a core known from the
    // previous hardware would keep its old tier.
    coreTiers_.clear();
    for (const auto& [id, tier] : hardware.coreTierMap())
        coreTiers_.emplace(static_cast<int>(id), tier);
}

void CPUPerformanceView::setMode(CPUMode mode)
{
    if (mode == mode_)
        return;
    // The tier filter, sort order and selected core are left alone, so returning to a grid mode
    // finds them as they were.
    mode_ = mode;
    applyMode();
    refreshNow();
}

void CPUPerformanceView::setCoreSortOrder(CoreSortOrder order)
{
    coreSortOrder_ = order;
    refreshNow();
}

void CPUPerformanceView::pressTier(std::optional<CoreTier> tier)
{
    selectedTierFilter_ = (tier && selectedTierFilter_ == tier) ? std::nullopt : tier;
    refreshNow();
}

void CPUPerformanceView::toggleCore(int coreId)
{
    selectedCoreID_ = selectedCoreID_ == coreId ? std::nullopt : std::optional<int>(coreId);
    refreshNow();
}

void CPUPerformanceView::closeInspector()
{
    selectedCoreID_.reset();
    refreshNow();
}

// Split shows the chart at height 210 with the grid, all cores the grid alone, overall the chart
// at 310, and heatmap the heat map alone. The inspector is only hidden here; showing it again is
// left to refreshCoreRegions, which knows whether the selected core is in the sample.
void CPUPerformanceView::applyMode()
{
    const bool grid = mode_ == CPUMode::split || mode_ == CPUMode::allCores;
    chart_->setVisible(mode_ == CPUMode::split || mode_ == CPUMode::overall);
    chart_->setChartHeight(mode_ == CPUMode::overall ? 310 : 210);
    grid_->setVisible(grid);
    grid_->setMode(mode_);
    heatmap_->setVisible(mode_ == CPUMode::heatmap);
    if (!grid)
        inspector_->hide();
}

void CPUPerformanceView::refreshCoreRegions()
{
    const HardwareInfo& hardware = store_.hardware();
    const bool heterogeneous = hardware.hasHeterogeneousCores();
    const bool grid = mode_ == CPUMode::split || mode_ == CPUMode::allCores;
    // The inspector shows while its core is in the sample, whatever the filter; else it hides and the
    // selection stays.
    const bool inspecting = grid && selectedCoreID_ && inspector_->refresh(store_, topologies_, *selectedCoreID_);
    inspector_->setVisible(inspecting);
    // Overall mode shows no core region, so the filtering and sorting below would be wasted. The
    // return comes after the inspector's visibility has been set.
    if (!grid && mode_ != CPUMode::heatmap)
        return;
    static const std::vector<CoreCPUSample> noCores;
    const std::vector<CoreCPUSample>& cores = store_.currentCPU() ? store_.currentCPU()->cores : noCores;
    // The stored filter stays untouched; on a single-tier host the effective one is empty, so a
    // leftover choice cannot hide cores.
    const std::optional<CoreTier> filter = CPUPageModel::effectiveTierFilter(selectedTierFilter_, heterogeneous);
    // The chosen sort order applies to the grid only, while the tier filter applies to the heat
    // map as well.
    const std::vector<CoreCPUSample> shown =
        CPUPageModel::shownCores(cores, topologies_, filter, grid ? coreSortOrder_ : CoreSortOrder::coreIndex);
    const CoreRegionInput input{shown,
                                {nullptr, hardware.hasSuperTier(), store_.lang()},
                                heterogeneous ? &topologies_ : nullptr,
                                store_.perCoreHistory(),
                                selectedCoreID_};
    if (grid)
        grid_->refresh(input);
    else
        heatmap_->refresh(input, coreTiers_);
}

void CPUPerformanceView::refreshRegions()
{
    const ResolvedLanguage language = store_.lang();
    header_->refresh(store_);
    controls_->setState(mode_, coreSortOrder_, language);
    // The strip gets the filter as stored: it is refreshed only while it can be shown, and then
    // the stored filter is the one in force.
    const bool strip = CPUPageModel::showsTierStrip(store_.hardware().hasHeterogeneousCores(), mode_);
    tierStrip_->setVisible(strip);
    if (strip)
        tierStrip_->refresh(store_, topologies_, selectedTierFilter_);
    // isHidden reports only an explicit hide. isVisible would also be false while the page itself
    // is not yet on screen, and the constructor's first refresh would then leave the chart
    // unfilled.
    if (!chart_->isHidden())
        chart_->refresh();
    refreshCoreRegions();
    metrics_->refresh();
}

}
