/*
 * Builds the overview page as one column in a scroll area and keeps it current. The watched store
 * signals only schedule the shared PageRefresh, which calls back into refreshRegions(); that reads
 * the store afresh and updates the header, strips, charts, cores preview and top lists. The
 * signals hand no data to the regions, so a region that comes to depend on another store value
 * needs that value's change signal added to the watch list.
 */
#include "app/Views/Overview/OverviewView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightRecorderCard.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Overview/OverviewChartsRow.hpp"
#include "app/Views/Overview/OverviewCoresPreview.hpp"
#include "app/Views/Overview/OverviewHeader.hpp"
#include "app/Views/Overview/OverviewKpiStrip.hpp"
#include "app/Views/Overview/OverviewModel.hpp"
#include "app/Views/Overview/OverviewTopProcesses.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace orvantis {

namespace {

// Filled by position, so the order must match the members of Facts: the three counts near the end
// share a type, and swapping them would still compile. Snapshots, hardware and history are held by
// reference, so the result is for use within one refresh and not for keeping.
OverviewModel::Facts factsOf(const TelemetryStore& store)
{
    return {store.lang(),
            store.hardware(),
            store.systemProfile(),
            store.isAppleHost(),
            store.currentCPU(),
            store.currentMemory(),
            store.currentGPU(),
            store.currentDisk(),
            store.currentNetwork(),
            store.currentThermal(),
            store.nvmeSMART(),
            store.listeningPorts().size(),
            store.history(),
            store.processCount(),
            store.totalThreadCount(),
            store.guiAppCount(),
            store.localThermalState()};
}

}

OverviewView::OverviewView(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("overviewPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so no horizontal bar is needed. The permanent
    // vertical bar keeps that width the same when the height of the content changes.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    auto* column = new QWidget(scroll_);
    column->setAttribute(Qt::WA_TranslucentBackground);
    column->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(22, 22, 22, 10);
    stack->setSpacing(18);

    header_ = new OverviewHeader(column);
    stack->addWidget(header_);
    kpiStrip_ = new OverviewKpiStrip(store_, {true, true, true, false}, column);
    stack->addWidget(kpiStrip_);
    secondaryKpiStrip_ = new OverviewKpiStrip(store_, {true, true, true, true}, column);
    stack->addWidget(secondaryKpiStrip_);
    flightCard_ = new FlightRecorderCard(store_, column);
    stack->addWidget(flightCard_);
    chartsRow_ = new OverviewChartsRow(store_, column);
    stack->addWidget(chartsRow_);
    coresPreview_ = new OverviewCoresPreview(store_, column);
    stack->addWidget(coresPreview_);
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(16);
    topCPU_ = new OverviewTopProcessCard(store_, OverviewModel::TopMode::cpu, column);
    topMemory_ = new OverviewTopProcessCard(store_, OverviewModel::TopMode::memory, column);
    // Equal stretch gives each card half the row. The top alignment lets a shorter card keep its
    // own height instead of being drawn out to that of the taller one.
    topRow->addWidget(topCPU_, 1, Qt::AlignTop);
    topRow->addWidget(topMemory_, 1, Qt::AlignTop);
    stack->addLayout(topRow);
    stack->addStretch(1);
    scroll_->setWidget(column);
    // setWidget turns the fill back on, which would make the column count as opaque without painting,
    // so the page shown before this one would stay on screen under it.
    column->setAutoFillBackground(false);

    // Must exist before watch() is used, which connects to it, and comes after the regions, which
    // its callback reaches through the member pointers.
    refresh_ = new PageRefresh(this, [this] { refreshRegions(); });
    const auto watch = [this](auto signal) { connect(&store_, signal, refresh_, &PageRefresh::schedule); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::hardwareChanged);
    watch(&TelemetryStore::systemProfileChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    watch(&TelemetryStore::currentCPUChanged);
    watch(&TelemetryStore::currentMemoryChanged);
    watch(&TelemetryStore::currentGPUChanged);
    watch(&TelemetryStore::currentDiskChanged);
    watch(&TelemetryStore::currentNetworkChanged);
    watch(&TelemetryStore::currentThermalChanged);
    watch(&TelemetryStore::nvmeSMARTChanged);
    watch(&TelemetryStore::listeningPortsChanged);
    watch(&TelemetryStore::historyChanged);
    watch(&TelemetryStore::perCoreHistoryChanged);
    watch(&TelemetryStore::processCountChanged);
    watch(&TelemetryStore::totalThreadCountChanged);
    watch(&TelemetryStore::guiAppCountChanged);
    watch(&TelemetryStore::topCPUProcessesChanged);
    watch(&TelemetryStore::topMemoryProcessesChanged);
    watch(&TelemetryStore::useNormalizedCPUScaleChanged);
    watch(&TelemetryStore::localThermalStateChanged);
    // Asks for the first fill here, since the connections above only hear of later changes.
    refreshNow();
}

OverviewView::~OverviewView() = default;

int OverviewView::refreshCount() const { return refresh_->count(); }

void OverviewView::refreshNow() { refresh_->runNow(); }

void OverviewView::refreshRegions()
{
    // One Facts serves both strips, so their figures come from the same store values. The other
    // regions updated here work from the store itself; the flight-recorder card gets no call.
    const OverviewModel::Facts facts = factsOf(store_);
    header_->refresh(store_);
    kpiStrip_->setPills(OverviewModel::kpiStrip(facts));
    secondaryKpiStrip_->setPills(OverviewModel::secondaryKpiStrip(facts));
    chartsRow_->refresh();
    coresPreview_->refresh();
    topCPU_->refresh();
    topMemory_->refresh();
}

}
