#pragma once

#include "app/State/TelemetryBackendFactory.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvantis
{

// Runs one connection test on a worker thread and hands its result to `deliver` on the main thread.
// The test is not tied to whoever started it (closing the sheet lets it finish; `deliver` checks
// itself whether its receiver still exists); quitting the program stops every running test and
// delivers nothing more.
void startConnectionTest(std::shared_ptr<TelemetryBackendFactory> factory, RemoteHostConfig host,
    std::optional<std::string> password, std::function<void(const ConnectionTestResult&)> deliver);

}
