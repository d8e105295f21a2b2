/*
 * Assembles the disk page and keeps its four sections in step with the store. The constructor
 * builds the header, chart and two lower cards, then connects the store's change signals to one
 * PageRefresh, which calls refreshSections. The sections do not listen to the store for this; they
 * read it when told to.
 */
#include "app/Views/Disk/DiskPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Disk/DiskHeader.hpp"
#include "app/Views/Disk/DiskHealthCard.hpp"
#include "app/Views/Disk/DiskThroughputCard.hpp"
#include "app/Views/Disk/DiskVolumesCard.hpp"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvantis {

DiskPerformanceView::DiskPerformanceView(TelemetryStore& store, QWidget* parent, FlightWindowQuery::Runner runner)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("diskPage"));
    const DetailPageFrame frame = makeDetailPageFrame(this);
    scroll_ = frame.scroll;
    header_ = new DiskHeader(frame.column);
    frame.stack->addWidget(header_);
    chart_ = new DiskThroughputCard(store_, frame.column, std::move(runner));
    frame.stack->addWidget(chart_);
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(16);
    health_ = new DiskHealthCard(store_, frame.column);
    volumes_ = new DiskVolumesCard(store_, frame.column);
    // Equal stretch gives the cards the same width; top alignment lets each keep its own height.
    bottom->addWidget(health_, 1, Qt::AlignTop);
    bottom->addWidget(volumes_, 1, Qt::AlignTop);
    frame.stack->addLayout(bottom);
    frame.stack->addStretch(1);
    setScrolledColumn(scroll_, frame.column);

    // Created after the sections, because its callback uses all four of them.
    refresh_ = new PageRefresh(this, [this] { refreshSections(); });
    // The auto parameter lets one lambda accept signals with different signatures.
    const auto watch = [this](auto signal) { connect(&store_, signal, refresh_, &PageRefresh::schedule); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    watch(&TelemetryStore::systemProfileChanged);
    watch(&TelemetryStore::currentDiskChanged);
    watch(&TelemetryStore::volumesChanged);
    watch(&TelemetryStore::nvmeSMARTChanged);
    watch(&TelemetryStore::currentThermalChanged);
    watch(&TelemetryStore::historyChanged);
    // Fills in the texts, which the header and health card leave empty when they are built.
    refreshNow();
}

DiskPerformanceView::~DiskPerformanceView() = default;

int DiskPerformanceView::refreshCount() const { return refresh_->count(); }

void DiskPerformanceView::refreshNow() { refresh_->runNow(); }

void DiskPerformanceView::refreshSections()
{
    // Every section is refreshed whichever signal came, so a language change reaches them all in
    // the same pass.
    header_->refresh(store_);
    chart_->refresh();
    health_->refresh();
    volumes_->refresh();
}

}
