#pragma once

#include "core/Models/TelemetryModels.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvantis {

// The host part of the browser address of a port: the shown remote host's address when it has one,
// else the bind address (any-address forms give "localhost"). IPv6 literals come in brackets.
std::string browserHost(const ListeningPortEntry& port, const std::optional<std::string>& remoteHost);

// "curl -i http://HOST:PORT" for the shown remote host's address, else localhost. A host with characters
// that mean something to a shell has its URL single-quoted, so pasting the command runs nothing else.
std::string curlCommand(std::uint16_t port, const std::optional<std::string>& remoteHost);

// The saved host address trimmed of white space and line breaks; none when that leaves nothing.
std::optional<std::string> usableHostAddress(const std::string& host);

}
