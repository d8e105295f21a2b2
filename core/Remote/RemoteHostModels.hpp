#pragma once

#include "core/Models/UUID.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvantis {

// One saved SSH host.
struct RemoteHostConfig {
    UUID id;
    std::string displayName;
    std::string host;
    std::int64_t port = 22;
    std::string user;
    std::string identityFilePath;
    std::string colorTag = "blue";
    bool hasStoredPassword = false;

    // user@host (or host alone) with both trimmed; empty marks the record as unusable, as does a
    // user or host that starts with "-".
    std::string sshDestination() const;
    bool operator==(const RemoteHostConfig&) const = default;
};

// Reads one host from its JSON object text; fails on a missing required key, a bad UUID or a wrong type.
std::expected<RemoteHostConfig, std::string> remoteHostFromJSON(std::string_view json);
std::string remoteHostToJSON(const RemoteHostConfig& host);
// The saved list read host by host: an unreadable element costs only itself.
struct SavedRemoteHosts {
    std::vector<RemoteHostConfig> hosts;
    std::size_t unreadableHosts = 0;
};
// Fails only when the text is not a JSON array (or nests past the budget).
std::expected<SavedRemoteHosts, std::string> savedRemoteHostsFromJSON(std::string_view json);
// The whole saved list: one unreadable element makes the whole list unreadable.
std::expected<std::vector<RemoteHostConfig>, std::string> remoteHostsFromJSON(std::string_view json);
std::string remoteHostsToJSON(const std::vector<RemoteHostConfig>& hosts);

namespace connection_state {
struct Connecting {
    std::string host;
    bool operator==(const Connecting&) const = default;
};
struct Connected {
    std::string host;
    std::int64_t latencyMs = 0;
    bool operator==(const Connected&) const = default;
};
struct Reconnecting {
    std::string host;
    std::int64_t attempt = 1;
    bool operator==(const Reconnecting&) const = default;
};
struct Failed {
    std::string host;
    std::string message;
    bool operator==(const Failed&) const = default;
};
struct Local {
    bool operator==(const Local&) const = default;
};
}

// What the window, the tray dashboard and the palette show about the connection.
struct RemoteConnectionState {
    std::variant<connection_state::Connecting, connection_state::Connected, connection_state::Reconnecting,
        connection_state::Failed, connection_state::Local>
        value { connection_state::Local {} };

    bool isRemote() const { return !std::holds_alternative<connection_state::Local>(value); }
    std::optional<std::string> hostLabel() const;
    bool operator==(const RemoteConnectionState&) const = default;
};

}

template <>
struct std::hash<orvantis::RemoteHostConfig> {
    std::size_t operator()(const orvantis::RemoteHostConfig& host) const noexcept;
};
