#include "app/Views/Processes/ProcessesView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/ProcessPageAlerts.hpp"
#include "app/Views/Processes/ProcessTableCard.hpp"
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
    filterSlot_ = new QVBoxLayout;
    filterSlot_->setSpacing(8);
    stack->addLayout(filterSlot_);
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

    alerts_ = new ProcessPageAlerts(store_, this);

    connect(&store_, &TelemetryStore::selectedProcessIDChanged, this, &ProcessesView::updateDock);
    connect(&store_, &TelemetryStore::processesChanged, this, &ProcessesView::updateDock);
    connect(&store_, &TelemetryStore::inspectedProcessIDChanged, this, &ProcessesView::updateInspectorPlace);
    connect(&store_, &TelemetryStore::processesChanged, this, &ProcessesView::updateInspectorPlace);
    updateInspectorPlace();
    installProcessTableParts(*this, store_);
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
    const QSize hint = dock_->sizeHint();
    const int width = std::min(hint.width(), column_->width());
    const int height = std::min(hint.height(), column_->height());
    dock_->setGeometry((column_->width() - width) / 2, column_->height() - dockLift - height, width, height);
}

void ProcessesView::updateInspectorPlace()
{
    inspectorPlace_->setVisible(store_.inspectedProcessID().has_value() && store_.inspectedProcess().has_value()
                                && inspectorSlot_->count() > 0);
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
