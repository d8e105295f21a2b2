#include "app/Views/SystemInfo/SystemInfoView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/Components/PageRefresh.hpp"
#include "app/Views/Components/ScrollingColumn.hpp"
#include "app/Views/SystemInfo/SystemInfoAboutCard.hpp"
#include "app/Views/SystemInfo/SystemInfoHardwareCards.hpp"
#include "app/Views/SystemInfo/SystemInfoHero.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"
#include "app/Views/SystemInfo/SystemInfoSensorsCard.hpp"
#include "app/Views/SystemInfo/SystemInfoSystemCards.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace orvantis {

SystemInfoView::SystemInfoView(TelemetryStore& store, QWidget* parent)
    : QWidget(parent)
    , store_(store)
{
    setObjectName(QStringLiteral("systemInfoPage"));
    const ScrollingColumn page = makeScrollingColumn(*this);
    scroll_ = page.scroll;
    QWidget* column = page.column;
    QVBoxLayout* stack = page.stack;

    hero_ = new SystemInfoHero(column);
    stack->addWidget(hero_);
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(16);
    processor_ = new ProcessorMemoryCard(column);
    graphics_ = new GraphicsDisplaysCard(column);
    topRow->addWidget(processor_, 1, Qt::AlignTop);
    topRow->addWidget(graphics_, 1, Qt::AlignTop);
    stack->addLayout(topRow);
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setSpacing(16);
    storage_ = new StorageCard(column);
    system_ = new SystemPowerCard(column);
    bottomRow->addWidget(storage_, 1, Qt::AlignTop);
    bottomRow->addWidget(system_, 1, Qt::AlignTop);
    stack->addLayout(bottomRow);
    sensors_ = new SensorsFansCard(column);
    stack->addWidget(sensors_);
    about_ = new AboutCard(column);
    stack->addWidget(about_);
    stack->addStretch(1);

    connect(hero_->refreshButton(), &QAbstractButton::clicked, this, [this] { store_.refreshSystemProfile(); });
    connect(hero_->copyButton(), &QAbstractButton::clicked, this, &SystemInfoView::copyHardwareSummary);
    refresh_ = new PageRefresh(this, [this] { refresh(); });
    connect(graphics_, &GraphicsDisplaysCard::screensChanged, refresh_, &PageRefresh::schedule);
    const auto watch = [this](auto signal) { connect(&store_, signal, refresh_, &PageRefresh::schedule); };
    watch(&TelemetryStore::languageSettingChanged);
    watch(&TelemetryStore::hardwareChanged);
    watch(&TelemetryStore::systemProfileChanged);
    watch(&TelemetryStore::activeRemoteHostIDChanged);
    watch(&TelemetryStore::currentGPUChanged);
    watch(&TelemetryStore::currentThermalChanged);
    watch(&TelemetryStore::nvmeSMARTChanged);
    // The uptime moves on with each applied sample.
    watch(&TelemetryStore::historyChanged);
    watch(&TelemetryStore::localThermalStateChanged);
    refreshNow();
}

SystemInfoView::~SystemInfoView() = default;

int SystemInfoView::refreshCount() const { return refresh_->count(); }

void SystemInfoView::refreshNow() { refresh_->runNow(); }

void SystemInfoView::refresh()
{
    const ResolvedLanguage language = store_.lang();
    hero_->refresh(store_, copied_);
    processor_->refresh(store_);
    graphics_->refresh(store_);
    storage_->refresh(store_);
    system_->refresh(store_, std::chrono::system_clock::now());
    sensors_->refresh(store_);
    about_->refresh(language);
}

void SystemInfoView::copyHardwareSummary()
{
    QGuiApplication::clipboard()->setText(SystemInfoModel::hardwareSummaryText(
        store_.systemProfile(), store_.hardware(), store_.isAppleHost(), store_.lang()));
    setCopied(true);
    // Each copy ends its own copied state; none is cancelled, so the first one ends it.
    QTimer::singleShot(2000, this, [this] { setCopied(false); });
}

void SystemInfoView::setCopied(bool copied)
{
    if (copied == copied_)
        return;
    copied_ = copied;
    hero_->refresh(store_, copied_);
}

void SystemInfoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show of the page itself, not its window coming back from minimised.
    if (!event->spontaneous())
        store_.refreshSystemProfile();
}

}
