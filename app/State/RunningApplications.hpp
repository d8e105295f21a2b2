#pragma once

#include "app/State/TelemetryBackendFactory.hpp"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace orvantis {

// The applications with windows on screen: every process owning a managed top-level X11 window
// (EWMH _NET_CLIENT_LIST; the owner as windowProcessID finds it), named from its `.desktop` entry. Desktop shells, panels, docks and
// compositors are left out: they own no application of their own. Without X11 the list is empty.
RunningAppsMap readRunningApplications();

// Calls `onChange` whenever the set of managed windows changes (checked every two seconds).
class RunningApplicationsWatcher final : public QObject {
    Q_OBJECT
public:
    explicit RunningApplicationsWatcher(std::function<void()> onChange, QObject* parent = nullptr);

private:
    void check();

    std::function<void()> onChange_;
    std::vector<unsigned> lastClients_;
    QTimer timer_;
};

}
