/*
 * Switches the store between this machine and the saved remote hosts, and keeps the saved list. An
 * empty active host ID means this machine; the storage key, the macOS check and the choice of
 * session follow from it. Each switch keeps one order: the active ID, then the connection state,
 * then a restart of the sampling session with the host, or with none for this machine. Changes to
 * the list are announced first and then written to the settings.
 */
#include "app/State/StoreSettings.hpp"
#include "app/State/TelemetryStore.hpp"

#include <algorithm>
#include <chrono>

namespace orvantis {

std::string TelemetryStore::activeHostStorageKey() const
{
    return activeRemoteHostID_ ? activeRemoteHostID_->text() : std::string("local");
}

bool TelemetryStore::isAppleHost() const
{
    // This machine runs Linux; only a remote profile can say macOS.
    if (!activeRemoteHostID_) {
        return false;
    }
    std::string version = systemProfile_.osVersion;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::ranges::transform(version, version.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return version.find("macos") != std::string::npos;
}

std::vector<FlightFrame> TelemetryStore::flightFrames(FlightTimeWindow window, int maxPoints) const
{
    const std::int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                                   .count();
    return flightRecorder_->frames(activeHostStorageKey(), window, maxPoints, nowMs);
}

void TelemetryStore::persistRemoteHosts()
{
    writeRemoteHostsSetting(*settings_, savedRemoteHosts_);
}

void TelemetryStore::addOrUpdateRemoteHost(const RemoteHostConfig& host)
{
    auto hosts = savedRemoteHosts_;
    const auto found = std::ranges::find(hosts, host.id, &RemoteHostConfig::id);
    // A known id is replaced in place, so an edited host keeps its position; a new one goes to the
    // end.
    if (found != hosts.end()) {
        *found = host;
    } else {
        hosts.push_back(host);
    }
    savedRemoteHosts_ = std::move(hosts);
    emit savedRemoteHostsChanged();
    persistRemoteHosts();
}

void TelemetryStore::deleteRemoteHost(UUID id)
{
    std::erase_if(savedRemoteHosts_, [&id](const RemoteHostConfig& host) { return host.id == id; });
    emit savedRemoteHostsChanged();
    persistRemoteHosts();
    if (deleteHostPassword_) {
        deleteHostPassword_(id);
    }
    // Deleting the shown host falls back to this machine. Deleting another host leaves the running
    // session alone.
    if (activeRemoteHostID_ == id) {
        setActiveRemoteHostID(std::nullopt);
        setConnectionState(RemoteConnectionState { connection_state::Local {} });
        restartSamplingSession(std::nullopt);
    }
}

void TelemetryStore::connectToRemoteHost(RemoteHostConfig host)
{
    // Saved before it becomes active, because activeRemoteHost() finds the configuration by
    // looking the ID up in the saved list.
    addOrUpdateRemoteHost(host);
    setActiveRemoteHostID(host.id);
    setConnectionState(RemoteConnectionState { connection_state::Connecting { host.displayName } });
    restartSamplingSession(host);
}

void TelemetryStore::retryActiveRemoteConnection()
{
    // Nothing happens when this machine is shown or when the active ID is no longer in the saved
    // list.
    if (const std::optional<RemoteHostConfig> host = activeRemoteHost()) {
        connectToRemoteHost(*host);
    }
}

void TelemetryStore::switchToLocal()
{
    setActiveRemoteHostID(std::nullopt);
    setConnectionState(RemoteConnectionState { connection_state::Local {} });
    restartSamplingSession(std::nullopt);
}

std::vector<SSHConfigEntry> TelemetryStore::importSSHConfigHosts() const
{
    return loadSSHConfigHosts_ ? loadSSHConfigHosts_() : std::vector<SSHConfigEntry> {};
}

}
