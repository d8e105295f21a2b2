#pragma once

#include "core/Remote/RemoteHostModels.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvantis
{

// One usable host alias of the user's ssh client configuration.
struct SSHConfigEntry {
    std::string alias;
    std::string hostName;
    std::string user;
    std::int64_t port = 22;
    std::string identityFile;

    const std::string& id() const { return alias; }
    // A new saved host with a fresh identifier on every call.
    RemoteHostConfig toRemoteHostConfig() const;
    bool operator==(const SSHConfigEntry&) const = default;
};

// Reads the five keywords a saved host needs from ssh_config text; skips whatever it cannot use.
namespace SSHConfigParser
{

// ~/.ssh/config of the current user; empty when missing, unreadable or not UTF-8.
std::vector<SSHConfigEntry> loadDefault();
// The entries in the order their aliases stand in the text. `homeDirectory` expands "~".
std::vector<SSHConfigEntry> parse(std::string_view contents);
std::vector<SSHConfigEntry> parse(std::string_view contents, const std::string& homeDirectory);
std::pair<std::string, std::string> splitKeyValue(std::string_view line);
std::string expandTilde(std::string_view path, const std::string& homeDirectory);

}

}

template <> struct std::hash<orvantis::SSHConfigEntry> {
    std::size_t operator()(const orvantis::SSHConfigEntry& entry) const noexcept;
};
