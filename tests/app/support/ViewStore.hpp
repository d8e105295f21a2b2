#pragma once

// A store for view tests: settings and data in a temporary folder, this machine's hardware, never started.

#include "app/State/TelemetryStore.hpp"
#include "tests/app/support/WidgetTestSupport.hpp"
#include "tests/support/TestSupport.hpp"

#include <memory>

namespace orvantis::test
{

// This machine's real backends and clock, settings and data in the folder, no flight persistence.
inline TelemetryStoreEnvironment localViewEnvironment(const TemporaryFolder& folder)
{
    widgetApp();
    TelemetryStoreEnvironment environment;
    environment.settings = std::make_shared<QSettings>(
        QString::fromStdString((folder.path() / "settings.conf").string()), QSettings::IniFormat);
    environment.dataFolder = folder.path();
    environment.flightPersistence = false;
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    return environment;
}

struct ViewStore {
    TemporaryFolder folder;
    std::unique_ptr<TelemetryStore> store;

    explicit ViewStore(std::string cpuBrand = "Test CPU 8-Core @ 3.2GHz")
    {
        TelemetryStoreEnvironment environment = localViewEnvironment(folder);
        environment.collectSystemProfile = [] {
            return SystemProfile("test", "test", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096,
                std::nullopt, std::nullopt, std::nullopt);
        };
        HardwareInfo hardware(std::move(cpuBrand), 8, 8, 16ULL << 30, {}, {}, 0, 0, 0, "x86_64", Instant {});
        store = std::make_unique<TelemetryStore>(hardware, std::move(environment));
    }
};

}
