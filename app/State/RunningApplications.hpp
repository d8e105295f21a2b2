#pragma once

#include "app/State/TelemetryBackendFactory.hpp"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

#include <functional>
#include <vector>

namespace orvantis {

// The applications with windows on screen: every process owning a managed top-level X11 window
// (EWMH _NET_CLIENT_LIST; the owner as windowProcessID finds it), named from its `.desktop` entry. Desktop shells, panels, docks and
// compositors are left out: they own no application of their own. Without X11 the list is empty.
RunningAppsMap readRunningApplications();

// Calls `onChange` whenever the set of managed windows changes: the window manager's change of
// _NET_CLIENT_LIST on the root window says so, and only then is the list read.
class RunningApplicationsWatcher final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit RunningApplicationsWatcher(std::function<void()> onChange, QObject* parent = nullptr);
    ~RunningApplicationsWatcher() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void check();

    std::function<void()> onChange_;
    std::vector<unsigned> lastClients_;
    std::uint32_t root_ = 0;
    std::uint32_t clientListAtom_ = 0;
    bool checkScheduled_ = false;
};

}
