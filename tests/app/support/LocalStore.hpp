#pragma once

// The real store over this machine: its own backends, hardware and system profile, with settings and
// data in a temporary folder; not started.

#include "tests/app/support/ViewStore.hpp"

namespace orvantis::test {

struct LocalStore {
    TemporaryFolder folder;
    std::unique_ptr<TelemetryStore> store
        = std::make_unique<TelemetryStore>(HardwareInfo::detect(), localViewEnvironment(folder));
};

}
