/*
 * Connects the session code to the concrete local and SSH backends, so that callers handle only
 * the abstract backend and factory types. The factory keeps no state: each backend is built from
 * the arguments of its call.
 */
#include "app/State/TelemetryBackendFactory.hpp"

#include "core/Remote/LocalMacTelemetryBackend.hpp"
#include "core/Remote/SSHBackendError.hpp"
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"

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
        // Any other kind of backend is left as it is, so the caller need not know which one it
        // holds.
        if (auto* local = dynamic_cast<LocalMacTelemetryBackend*>(&localBackend)) {
            local->updateRunningApps(LocalMacTelemetryBackend::RunningApps(apps.begin(), apps.end()));
        }
    }

    // A fresh backend every time, also for the same host; the password comes from the keyring.
    std::shared_ptr<TelemetryBackend> makeRemote(const RemoteHostConfig& host) override
    {
        return std::make_shared<SSHRemoteTelemetryBackend>(host, std::nullopt);
    }

    ConnectionTestResult testConnection(
        const RemoteHostConfig& host, std::optional<std::string> password, std::stop_token stop) override
    {
        return SSHRemoteTelemetryBackend::testConnection(
            host, std::move(password), SSHBackendOptions(), std::move(stop));
    }

    bool isPermanentAuthOrConfigError(const std::exception_ptr& error) const override
    {
        // An exception_ptr does not reveal its type, so the error is thrown again to sort it by
        // catch clause. It must hold an exception. Errors other than SSHBackendError count as
        // temporary, which lets the session retry them.
        try {
            std::rethrow_exception(error);
        } catch (const SSHBackendError& sshError) {
            return sshError.isPermanentAuthOrConfigError();
        } catch (...) {
            return false;
        }
    }
};

}

std::shared_ptr<TelemetryBackendFactory> standardTelemetryBackendFactory()
{
    return std::make_shared<StandardTelemetryBackendFactory>();
}

}
