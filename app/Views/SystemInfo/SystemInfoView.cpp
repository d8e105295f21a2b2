/*
 * Lays out the system information page and keeps its cards in step with the telemetry store. Store
 * signals mark cards in pending_ through schedule, and PageRefresh holds refresh as its callback,
 * which updates the marked cards and clears the marks. Showing the page or pressing its refresh
 * button asks the store for a new profile. The copied state takes a shorter path, straight to the
 * hero.
 */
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
    // Equal stretch gives both cards half the row, and the top alignment lets each keep its own
    // height beside a taller one.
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

    // The button only asks the store for a new profile; the cards follow when systemProfileChanged
    // arrives.
    connect(hero_->refreshButton(), &QAbstractButton::clicked, this, [this] { store_.refreshSystemProfile(); });
    connect(hero_->copyButton(), &QAbstractButton::clicked, this, &SystemInfoView::copyHardwareSummary);
    // Must exist before schedule or refreshNow is called, as both go through it.
    refresh_ = new PageRefresh(this, [this] { refresh(); });
    connect(graphics_, &GraphicsDisplaysCard::screensChanged, this, [this] { schedule(Card::graphics); });
    // Each signal refreshes only the cards that show what it changed: a sample moves the uptime every
    // second, and the other cards must not redo their texts for it.
    const auto watch = [this](auto signal, unsigned cards) {
        connect(&store_, signal, this, [this, cards] { schedule(cards); });
    };
    watch(&TelemetryStore::languageSettingChanged, Card::all);
    watch(&TelemetryStore::hardwareChanged, Card::all);
    watch(&TelemetryStore::systemProfileChanged, Card::all);
    watch(&TelemetryStore::activeRemoteHostIDChanged, Card::all);
    watch(&TelemetryStore::currentGPUChanged, Card::graphics);
    watch(&TelemetryStore::currentThermalChanged, Card::sensors);
    watch(&TelemetryStore::nvmeSMARTChanged, Card::sensors);
    // The uptime moves on with each applied sample.
    watch(&TelemetryStore::historyChanged, Card::system);
    // Two cards show this state, so their bits are joined and a single signal marks both.
    watch(&TelemetryStore::localThermalStateChanged, Card::system | Card::sensors);
    // Fills the cards during construction, without waiting for a first signal.
    refreshNow();
}

SystemInfoView::~SystemInfoView() = default;

int SystemInfoView::refreshCount() const { return refresh_->count(); }

void SystemInfoView::refreshNow()
{
    pending_ = Card::all;
    refresh_->runNow();
}

void SystemInfoView::schedule(unsigned cards)
{
    // Marks add up until the next refresh: if a sample and a GPU change both arrive before it, one
    // pass updates the system and graphics cards.
    pending_ |= cards;
    refresh_->schedule();
}

void SystemInfoView::refresh()
{
    // A refresh made up after the page was hidden or minimised covers whatever changed meanwhile.
    const unsigned cards = pending_ != 0 ? pending_ : unsigned(Card::all);
    // Cleared before the cards run, so a signal raised while they refresh is kept for the next
    // pass instead of being wiped.
    pending_ = 0;
    const ResolvedLanguage language = store_.lang();
    if (cards & Card::hero)
        hero_->refresh(store_, copied_);
    if (cards & Card::processor)
        processor_->refresh(store_);
    if (cards & Card::graphics)
        graphics_->refresh(store_);
    if (cards & Card::storage)
        storage_->refresh(store_);
    if (cards & Card::system)
        system_->refresh(store_, std::chrono::system_clock::now());
    if (cards & Card::sensors)
        sensors_->refresh(store_);
    if (cards & Card::about)
        about_->refresh(language);
}

void SystemInfoView::copyHardwareSummary()
{
    // The summary is built from the store at the moment of the click, not from the texts on the
    // cards, which may still be waiting for a refresh.
    QGuiApplication::clipboard()->setText(SystemInfoModel::hardwareSummaryText(
        store_.systemProfile(), store_.hardware(), store_.isAppleHost(), store_.lang()));
    // For copies at 0 and 1.5 seconds, the first timer clears the state at 2 seconds and the
    // second, at 3.5, finds nothing to change. The timers are tied to this page and don't fire
    // once it is destroyed.
    setCopied(true);
    // Each copy ends its own copied state; none is cancelled, so the first one ends it.
    QTimer::singleShot(2000, this, [this] { setCopied(false); });
}

void SystemInfoView::setCopied(bool copied)
{
    if (copied == copied_)
        return;
    copied_ = copied;
    // Goes past pending_ and PageRefresh, so the hero changes at once and no other card is redone.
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
