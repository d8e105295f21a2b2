#include "app/Views/SystemInfo/SystemInfoView.hpp"

#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/GlassButton.hpp"
#include "app/Views/SystemInfo/SystemInfoAboutCard.hpp"
#include "app/Views/SystemInfo/SystemInfoHardwareCards.hpp"
#include "app/Views/SystemInfo/SystemInfoHero.hpp"
#include "app/Views/SystemInfo/SystemInfoModel.hpp"
#include "app/Views/SystemInfo/SystemInfoSensorsCard.hpp"
#include "app/Views/SystemInfo/SystemInfoSystemCards.hpp"

#include <QClipboard>
#include <QEvent>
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
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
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
    scroll_->setWidget(column);

    connect(hero_->refreshButton(), &QAbstractButton::clicked, this, [this] { store_.refreshSystemProfile(); });
    connect(hero_->copyButton(), &QAbstractButton::clicked, this, &SystemInfoView::copySpecification);
    connect(graphics_, &GraphicsDisplaysCard::screensChanged, this, &SystemInfoView::scheduleRefresh);
    const auto watch = [this](auto signal) { connect(&store_, signal, this, &SystemInfoView::scheduleRefresh); };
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

bool SystemInfoView::isShown() const
{
    const QWidget* top = window();
    return isVisible() && !(top != nullptr && top->isMinimized());
}

void SystemInfoView::scheduleRefresh()
{
    dirty_ = true;
    if (scheduled_ || !isShown())
        return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        if (dirty_ && isShown())
            refreshNow();
    });
}

void SystemInfoView::refreshNow()
{
    dirty_ = false;
    ++refreshCount_;
    const ResolvedLanguage language = store_.lang();
    hero_->refresh(store_, copied_);
    processor_->refresh(store_);
    graphics_->refresh(store_);
    storage_->refresh(store_);
    system_->refresh(store_, std::chrono::system_clock::now());
    sensors_->refresh(store_);
    about_->refresh(language);
}

void SystemInfoView::copySpecification()
{
    QGuiApplication::clipboard()->setText(SystemInfoModel::specificationText(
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
    QWidget* top = window();
    if (top != watchedWindow_) {
        if (watchedWindow_ != nullptr)
            watchedWindow_->removeEventFilter(this);
        top->installEventFilter(this);
        watchedWindow_ = top;
    }
    // A show of the page itself, not the window coming back from minimised.
    if (!event->spontaneous())
        store_.refreshSystemProfile();
    if (dirty_)
        scheduleRefresh();
}

bool SystemInfoView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::WindowStateChange && dirty_)
        scheduleRefresh();
    return QWidget::eventFilter(watched, event);
}

}
