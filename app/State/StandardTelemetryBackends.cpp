#include "app/State/TelemetryBackendFactory.hpp"

#include <stdexcept>

namespace orvantis {

namespace {

class StandardTelemetryBackendFactory final : public TelemetryBackendFactory {
public:
    std::shared_ptr<TelemetryBackend> makeLocal(const HardwareInfo&) override
    {
        throw std::logic_error("the local backend is not built yet");
    }
    void updateRunningApps(TelemetryBackend&, const RunningAppsMap&) override { }
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig&) override
    {
        throw std::logic_error("the ssh backend is not built yet");
    }
    bool isPermanentAuthOrConfigError(const std::exception_ptr&) const override { return false; }
};

}

std::shared_ptr<TelemetryBackendFactory> standardTelemetryBackendFactory()
{
    return std::make_shared<StandardTelemetryBackendFactory>();
}

}
