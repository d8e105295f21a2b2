#pragma once

#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include <QMessageBox>
class QScrollArea;

namespace orvantis {

class TelemetryStore;
class PageRefresh;
class NetworkHeader;
class NetworkThroughputCard;
class NetworkInterfacesCard;
class ContainersCard;
class ListeningPortsCard;

// One termination waiting for the user's word: the port and its owner as the store knew them when
// the request was made, start time included, so a process that took the pid since gets no signal.
struct PendingPortKill {
    QUuid id;
    ListeningPortEntry portEntry;
    ProcessEntry owner;
    bool force = false;
};

// The network page: header, live chart, interfaces, the containers card while there are containers,
// and the listening ports with their kill confirmation. Built once per visit; one coalesced refresh
// per tick, none while hidden or minimised.
class NetworkPerformanceView : public QWidget {
    Q_OBJECT
public:
    explicit NetworkPerformanceView(TelemetryStore& store, QWidget* parent = nullptr);
    ~NetworkPerformanceView() override;

    NetworkHeader* header() const { return header_; }
    NetworkThroughputCard* throughputCard() const { return chart_; }
    NetworkInterfacesCard* interfacesCard() const { return interfaces_; }
    ContainersCard* containersCard() const { return containers_; }
    ListeningPortsCard* portsCard() const { return ports_; }
    QScrollArea* scrollArea() const { return scroll_; }
    const std::optional<PendingPortKill>& pendingPortKill() const { return pendingPortKill_; }
    QMessageBox* confirmation() const { return alert_; }
    int refreshCount() const;
    void refreshNow();
    // A kill request as a row button or menu makes it; presents the confirmation.
    void requestPortKill(const ListeningPortEntry& entry, bool force);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshSections();
    void presentConfirmation();
    void confirmPendingKill();

    TelemetryStore& store_;
    QScrollArea* scroll_ = nullptr;
    NetworkHeader* header_ = nullptr;
    NetworkThroughputCard* chart_ = nullptr;
    NetworkInterfacesCard* interfaces_ = nullptr;
    ContainersCard* containers_ = nullptr;
    ListeningPortsCard* ports_ = nullptr;
    std::optional<PendingPortKill> pendingPortKill_;
    QPointer<QMessageBox> alert_;
    PageRefresh* refresh_ = nullptr;
    bool shownOnce_ = false;
};

}
