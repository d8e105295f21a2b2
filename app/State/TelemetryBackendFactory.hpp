#pragma once

#include "core/Models/HardwareInfo.hpp"
#include "core/Models/ProcessInfoModel.hpp"
#include "core/Remote/RemoteHostModels.hpp"
#include "core/Remote/TelemetryBackend.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace orvantis {

using RunningAppsMap = std::map<std::int32_t, RunningAppMetadata>;

// Makes the backends a sampling session runs over, and tells which connection failures are final.
class TelemetryBackendFactory {
public:
    virtual ~TelemetryBackendFactory() = default;
    virtual std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo& hardware) = 0;
    // Hands this machine's backend the running applications (names and GUI flags of its processes).
    virtual void updateRunningApps(TelemetryBackend& localBackend, const RunningAppsMap& apps) = 0;
    virtual std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig& host) = 0;
    // Connects a separate backend for the host once, with `password` in place of any stored one, and
    // closes it again; touches no session. Blocks: call it from a worker thread.
    virtual ConnectionTestResult testConnection(
        const RemoteHostConfig& host, std::optional<std::string> password, std::stop_token stop)
        = 0;
    // An authentication or configuration error: retrying cannot help.
    virtual bool isPermanentAuthOrConfigError(const std::exception_ptr& error) const = 0;
};

// This machine's backend and the ssh backend.
std::shared_ptr<TelemetryBackendFactory> standardTelemetryBackendFactory();

}
