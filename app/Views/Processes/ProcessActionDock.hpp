#pragma once

#include "app/Views/Processes/ProcessRowMenu.hpp"

#include <QWidget>

#include <optional>

class QLabel;

namespace orvantis {

class TelemetryStore;
class CapsuleButton;

// The floating capsule over the bottom of the process column: the selected process's icon, name,
// pid, CPU and memory, and its most used actions. It holds a process exactly while the store finds
// the selected process in its last sample (the page shows it then); its terminations go to
// `onTerminate` for confirmation.
class ProcessActionDock : public QWidget {
    Q_OBJECT
public:
    explicit ProcessActionDock(TelemetryStore& store, QWidget* parent = nullptr);

    TerminationRequest onTerminate;

    // The process shown, absent while the dock is hidden.
    const std::optional<ProcessEntry>& entry() const { return entry_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* detailLabel() const { return detail_; }
    CapsuleButton* detailsButton() const { return details_; }
    CapsuleButton* revealButton() const { return reveal_; }
    CapsuleButton* freezeButton() const { return freeze_; }
    CapsuleButton* endTaskButton() const { return endTask_; }
    CapsuleButton* forceQuitButton() const { return forceQuit_; }

    // Takes the selected process from the store.
    void refresh();

signals:
    // The dock got or lost its process.
    void presenceChanged(bool present);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const ProcessEntry& entry);

    TelemetryStore& store_;
    std::optional<ProcessEntry> entry_;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* detail_ = nullptr;
    CapsuleButton* details_ = nullptr;
    CapsuleButton* reveal_ = nullptr;
    CapsuleButton* freeze_ = nullptr;
    CapsuleButton* endTask_ = nullptr;
    CapsuleButton* forceQuit_ = nullptr;
    QString iconPath_;
};

}
