#pragma once

#include <QWidget>

class QScrollArea;

namespace orvantis {

class TelemetryStore;
class SystemInfoHero;
class ProcessorMemoryCard;
class GraphicsDisplaysCard;
class StorageCard;
class SystemPowerCard;
class SensorsFansCard;
class AboutCard;
class PageRefresh;

// The system information page: the hero, the hardware and display cards, storage with system and power,
// sensors and fans, and About, in one scrolling column built once per visit. The store's signals of one
// tick coalesce into one refresh per event-loop turn that updates texts in place; nothing is done while
// the page is hidden or its window minimised, and one refresh follows the show. Showing the page and
// the Refresh button re-collect this machine's profile in the store's background task.
class SystemInfoView : public QWidget {
    Q_OBJECT
public:
    explicit SystemInfoView(TelemetryStore& store, QWidget* parent = nullptr);
    ~SystemInfoView() override;

    SystemInfoHero* hero() const { return hero_; }
    ProcessorMemoryCard* processorCard() const { return processor_; }
    GraphicsDisplaysCard* graphicsCard() const { return graphics_; }
    StorageCard* storageCard() const { return storage_; }
    SystemPowerCard* systemCard() const { return system_; }
    SensorsFansCard* sensorsCard() const { return sensors_; }
    AboutCard* aboutCard() const { return about_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // True for 2 s after the hardware summary was copied.
    bool isCopied() const { return copied_; }
    int refreshCount() const;
    // Runs the pending refresh now (tests, benchmarks).
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The cards a change asks to refresh.
    struct Card {
        static constexpr unsigned hero = 1U << 0;
        static constexpr unsigned processor = 1U << 1;
        static constexpr unsigned graphics = 1U << 2;
        static constexpr unsigned storage = 1U << 3;
        static constexpr unsigned system = 1U << 4;
        static constexpr unsigned sensors = 1U << 5;
        static constexpr unsigned about = 1U << 6;
        static constexpr unsigned all = (1U << 7) - 1;
    };
    void schedule(unsigned cards);
    void refresh();
    void copyHardwareSummary();
    void setCopied(bool copied);

    TelemetryStore& store_;
    QScrollArea* scroll_ = nullptr;
    SystemInfoHero* hero_ = nullptr;
    ProcessorMemoryCard* processor_ = nullptr;
    GraphicsDisplaysCard* graphics_ = nullptr;
    StorageCard* storage_ = nullptr;
    SystemPowerCard* system_ = nullptr;
    SensorsFansCard* sensors_ = nullptr;
    AboutCard* about_ = nullptr;
    PageRefresh* refresh_ = nullptr;
    unsigned pending_ = Card::all;
    bool copied_ = false;
};

}
