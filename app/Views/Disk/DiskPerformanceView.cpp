#include "app/Views/Disk/DiskPerformanceView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/DetailPageParts.hpp"
#include "app/Views/Disk/DiskHeader.hpp"
#include "app/Views/Disk/DiskHealthCard.hpp"
#include "app/Views/Disk/DiskThroughputCard.hpp"
#include "app/Views/Disk/DiskVolumesCard.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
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
    bottom->addWidget(health_, 1, Qt::AlignTop);
    bottom->addWidget(volumes_, 1, Qt::AlignTop);
    frame.stack->addLayout(bottom);
    frame.stack->addStretch(1);
    scroll_->setWidget(frame.column);

    const auto watch = [this](auto signal) { connect(&store_, signal, this, &DiskPerformanceView::scheduleRefresh); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    watch(&TelemetryStore::systemProfileChanged);
    watch(&TelemetryStore::currentDiskChanged);
    watch(&TelemetryStore::volumesChanged);
    watch(&TelemetryStore::nvmeSMARTChanged);
    watch(&TelemetryStore::currentThermalChanged);
    watch(&TelemetryStore::historyChanged);
    refreshNow();
}

DiskPerformanceView::~DiskPerformanceView() = default;

void DiskPerformanceView::scheduleRefresh()
{
    dirty_ = true;
    if (scheduled_ || !isOnScreen(this))
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (dirty_ && isOnScreen(this))
            refreshNow();
    });
}

void DiskPerformanceView::refreshNow()
{
    dirty_ = false;
    ++refreshCount_;
    header_->refresh(store_);
    chart_->refresh();
    health_->refresh();
    volumes_->refresh();
}

void DiskPerformanceView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QWidget* top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_ != nullptr)
            watchedWindow_->removeEventFilter(this);
        top->installEventFilter(this);
        watchedWindow_ = top;
    }
    if (dirty_)
        scheduleRefresh();
}

bool DiskPerformanceView::eventFilter(QObject* watched, QEvent* event)
{
    // Back from minimised: one refresh for what was skipped.
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && dirty_)
        scheduleRefresh();
    return QWidget::eventFilter(watched, event);
}

}
