#include "app/Views/Processes/ProcessesView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessKpiStrip.hpp"
#include "app/Views/Processes/ProcessPageAlerts.hpp"
#include "app/Views/Processes/ProcessTableCard.hpp"
#include "app/Views/Processes/TerminationToast.hpp"
#include "app/Views/Processes/ProcessTableParts.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace orvantis {

namespace {

constexpr int dockLift = 10;

}

ProcessesView::ProcessesView(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("processesPage"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 10);
    row->setSpacing(16);

    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("processesColumn"));
    column_->setAttribute(Qt::WA_TranslucentBackground);
    column_->installEventFilter(this);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);
    kpiStrip_ = new ProcessKpiStrip(store_, column_);
    stack->addWidget(kpiStrip_);
    filterSlot_ = new QVBoxLayout;
    filterSlot_->setSpacing(8);
    stack->addLayout(filterSlot_);
    toastSlot_ = new QVBoxLayout;
    toastSlot_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(toastSlot_);
    tableCard_ = new ProcessTableCard(column_);
    stack->addWidget(tableCard_, 1);
    row->addWidget(column_, 1);

    inspectorPlace_ = new QWidget(this);
    inspectorPlace_->setObjectName(QStringLiteral("processInspectorPlace"));
    inspectorPlace_->setAttribute(Qt::WA_TranslucentBackground);
    inspectorPlace_->setFixedWidth(inspectorWidth);
    inspectorSlot_ = new QVBoxLayout(inspectorPlace_);
    inspectorSlot_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(inspectorPlace_);
    inspectorPlace_->hide();

    alerts_ = new ProcessPageAlerts(store_, this);
    refresh_ = new PageRefresh(this, [this] { refresh(); });

    const auto watch = [this](auto signal) { connect(&store_, signal, this, &ProcessesView::scheduleRefresh); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::hardwareChanged);
    watch(&TelemetryStore::currentCPUChanged);
    watch(&TelemetryStore::currentMemoryChanged);
    watch(&TelemetryStore::historyChanged);
    watch(&TelemetryStore::processCountChanged);
    watch(&TelemetryStore::totalThreadCountChanged);
    watch(&TelemetryStore::guiAppCountChanged);
    watch(&TelemetryStore::processesChanged);
    watch(&TelemetryStore::displayedRowNodesChanged);
    watch(&TelemetryStore::selectedProcessHistoryChanged);
    watch(&TelemetryStore::useNormalizedCPUScaleChanged);
    watch(&TelemetryStore::frozenByOrvantisPIDsChanged);
    watch(&TelemetryStore::priorityByPIDChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    // Opening, closing and the toast come at once, not with the next sample.
    watch(&TelemetryStore::inspectedProcessIDChanged);
    watch(&TelemetryStore::selectedProcessIDChanged);
    watch(&TelemetryStore::terminationBannerChanged);
    installProcessTableParts(*this, store_);
    refreshNow();
}

ProcessesView::~ProcessesView() = default;

void ProcessesView::setFilterBar(QWidget* filterBar)
{
    if (filterBar_ == filterBar)
        return;
    delete filterBar_;
    filterBar_ = filterBar;
    if (filterBar_) {
        filterBar_->setParent(column_);
        filterSlot_->addWidget(filterBar_);
        filterBar_->show();
    }
}

void ProcessesView::setTableContent(QWidget* content)
{
    tableCard_->setContent(content);
    if (dock_)
        dock_->raise();
}

void ProcessesView::setActionDock(QWidget* dock)
{
    if (dock_ == dock)
        return;
    delete dock_;
    dock_ = dock;
    if (dock_) {
        dock_->setParent(column_);
        dock_->installEventFilter(this);
    }
    updateDock();
}

void ProcessesView::requestTermination(const ProcessEntry& entry, bool force, bool group)
{
    alerts_->requestTermination(entry, force, group);
}

void ProcessesView::scheduleRefresh()
{
    refresh_->schedule();
}

int ProcessesView::refreshCount() const
{
    return refresh_->count();
}

void ProcessesView::refreshNow()
{
    refresh_->runNow();
}

void ProcessesView::refresh()
{
    kpiStrip_->refresh();
    updateToast();
    updateInspector();
    updateDock();
}

void ProcessesView::updateToast()
{
    const std::optional<TelemetryStore::TerminationBanner>& banner = store_.terminationBanner();
    if (!banner) {
        delete toast_;
        toast_ = nullptr;
        return;
    }
    if (!toast_) {
        toast_ = new TerminationToast(store_, column_);
        toastSlot_->addWidget(toast_);
    }
    toast_->setBanner(*banner);
}

void ProcessesView::updateInspector()
{
    const std::optional<ProcessEntry> inspected = store_.inspectedProcess();
    if (!inspected) {
        if (inspector_) {
            // Deleted later: the close button that got us here is still in its click.
            inspector_->hide();
            inspector_->deleteLater();
            inspector_ = nullptr;
        }
        inspectorPlace_->hide();
        return;
    }
    if (!inspector_) {
        inspector_ = new ProcessInspectorView(
            store_,
            [this](bool force, bool group) {
                if (inspector_)
                    requestTermination(inspector_->entry(), force, group);
            },
            [this] { store_.setInspectedProcessID(std::nullopt); }, inspectorPlace_);
        inspectorSlot_->addWidget(inspector_);
    }
    inspector_->setEntry(*inspected);
    inspectorPlace_->show();
}

void ProcessesView::updateDock()
{
    if (!dock_)
        return;
    const bool wanted = store_.selectedProcessID() && store_.selectedProcess();
    if (wanted) {
        placeDock();
        dock_->raise();
    }
    dock_->setVisible(wanted);
}

void ProcessesView::placeDock()
{
    if (!dock_)
        return;
    // A dock without a layout has no size hint: its minimum size stands in.
    const QSize hint = dock_->sizeHint().expandedTo(dock_->minimumSize()).expandedTo(dock_->minimumSizeHint());
    const int width = std::min(hint.width(), column_->width());
    const int height = std::min(hint.height(), column_->height());
    dock_->setGeometry((column_->width() - width) / 2, column_->height() - dockLift - height, width, height);
}

void ProcessesView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateDock();
    alerts_->showNext();
}

void ProcessesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeDock();
}

bool ProcessesView::eventFilter(QObject* watched, QEvent* event)
{
    // The column narrows when the inspector comes in; the dock's own size follows its content.
    if ((watched == column_ && event->type() == QEvent::Resize)
        || (watched == dock_ && event->type() == QEvent::LayoutRequest))
        placeDock();
    return QWidget::eventFilter(watched, event);
}

}
