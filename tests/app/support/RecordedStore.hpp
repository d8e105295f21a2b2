#pragma once

// The real store over recorded telemetry for the UI tests and benchmarks: settings and data in a
// temporary folder, a virtual clock, this machine replayed from a recording, remote hosts as scripted.

#include "app/State/TelemetryStore.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/RecordedTelemetry.hpp"

#include <memory>

namespace orvantis::test {

struct RecordedStore {
    TemporaryFolder folder;
    std::shared_ptr<RecordedBackendFactory> factory;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    RecordingDockSink dockSink;
    std::unique_ptr<TelemetryStore> store;

    TelemetryStore& operator*() const { return *store; }
    TelemetryStore* operator->() const { return store.get(); }
};

// A store whose this-machine backend replays `local`; not started, so a test can set it up first.
inline std::unique_ptr<RecordedStore> makeRecordedStore(Recording local = recordedTelemetry())
{
    widgetApp();
    auto made = std::make_unique<RecordedStore>();
    HardwareInfo hardware = local.hardware;
    SystemProfile profile = local.profile;
    made->factory = std::make_shared<RecordedBackendFactory>(std::move(local));
    TelemetryStoreEnvironment environment;
    environment.settings = std::make_shared<QSettings>(
        QString::fromStdString((made->folder.path() / "settings.conf").string()), QSettings::IniFormat);
    environment.dataFolder = made->folder.path();
    environment.flightPersistence = false;
    environment.backends = made->factory;
    environment.clock = made->clock;
    environment.makeDockTileSink = [sink = made->dockSink] { return std::make_unique<RecordingDockSink>(sink); };
    environment.collectSystemProfile = [profile] { return profile; };
    environment.loadSSHConfigHosts = [] { return std::vector<SSHConfigEntry>{}; };
    environment.deleteHostPassword = [](const UUID&) { };
    made->store = std::make_unique<TelemetryStore>(std::move(hardware), std::move(environment));
    return made;
}

}
