#pragma once

#include "core/Models/ProcessInfoModel.hpp"

#include <QWidget>

#include <functional>

class QMenu;

namespace orvantis {

class TelemetryStore;
class ProcessPageButton;

// The inspector's foot: reveal, freeze or resume, the priority menu, and the three ending buttons, which
// only ask the page to confirm. Refreshed from the store's published state with every sample.
class InspectorActions : public QWidget {
    Q_OBJECT
public:
    using TerminateRequest = std::function<void(bool force, bool group)>;

    InspectorActions(TelemetryStore& store, TerminateRequest onRequestTerminate, QWidget* parent = nullptr);

    void setEntry(const ProcessEntry& entry);

    ProcessPageButton* revealButton() const { return reveal_; }
    ProcessPageButton* freezeButton() const { return freeze_; }
    ProcessPageButton* priorityButton() const { return priority_; }
    QMenu* priorityMenu() const { return menu_; }
    ProcessPageButton* endButton() const { return end_; }
    ProcessPageButton* forceButton() const { return force_; }
    ProcessPageButton* groupButton() const { return group_; }

private:
    void rebuildMenu();

    TelemetryStore& store_;
    TerminateRequest onRequestTerminate_;
    ProcessEntry entry_;
    ProcessPageButton* reveal_ = nullptr;
    ProcessPageButton* freeze_ = nullptr;
    ProcessPageButton* priority_ = nullptr;
    QMenu* menu_ = nullptr;
    ProcessPageButton* end_ = nullptr;
    ProcessPageButton* force_ = nullptr;
    ProcessPageButton* group_ = nullptr;
};

}
