#include "app/State/TelemetryBackendFactory.hpp"

#include "core/Remote/LocalMacTelemetryBackend.hpp"

#include <stdexcept>

namespace orvantis {

namespace {

class StandardTelemetryBackendFactory final : public TelemetryBackendFactory {
public:
    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo& hardware) override
    {
        return std::make_shared<LocalMacTelemetryBackend>(hardware);
    }

    void updateRunningApps(TelemetryBackend& localBackend, const RunningAppsMap& apps) override
    {
        if (auto* local = dynamic_cast<LocalMacTelemetryBackend*>(&localBackend)) {
            local->updateRunningApps(LocalMacTelemetryBackend::RunningApps(apps.begin(), apps.end()));
        }
    }

    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig&) override
    {
        throw std::logic_error("the ssh backend is not part of this build yet");
    }

    bool isPermanentAuthOrConfigError(const std::exception_ptr&) const override { return false; }
};

}

std::shared_ptr<TelemetryBackendFactory> standardTelemetryBackendFactory()
{
    return std::make_shared<StandardTelemetryBackendFactory>();
}

}
