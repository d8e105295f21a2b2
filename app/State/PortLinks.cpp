/*
 * Builds the browser host and the curl command for a listening port. Both trim the remote address,
 * fall back when nothing is left, and bracket IPv6 literals so that their colons are not taken for
 * the port separator.
 */
#include "app/State/PortLinks.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orvantis {

namespace {

// "::1" becomes "[::1]", while "[::1]" and "example" stay as they are.
std::string bracketedIfIPv6(const std::string& host)
{
    const bool isLiteral = host.find(':') != std::string::npos && !host.starts_with('[');
    return isLiteral ? "[" + host + "]" : host;
}

bool isPlainHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == ':' || c == '-';
}

// A shell has no escape inside single quotes, so each quote closes the string, adds an escaped
// quote and opens it again: a'b becomes 'a'\''b'.
std::string singleQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

}

std::optional<std::string> usableHostAddress(const std::string& host)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    const auto first = std::ranges::find_if_not(host, isSpace);
    const auto last = std::find_if_not(host.rbegin(), host.rend(), isSpace).base();
    // For blank or empty text first is the end and last the beginning.
    if (first >= last) {
        return std::nullopt;
    }
    return std::string(first, last);
}

std::string browserHost(const ListeningPortEntry& port, const std::optional<std::string>& remoteHost)
{
    if (remoteHost) {
        if (auto host = usableHostAddress(*remoteHost)) {
            return bracketedIfIPv6(*host);
        }
    }
    const std::string& bind = port.bindAddress;
    if (bind.empty() || bind == "*" || bind == "0.0.0.0" || bind == "::") {
        return "localhost";
    }
    return bracketedIfIPv6(bind);
}

std::string curlCommand(std::uint16_t port, const std::optional<std::string>& remoteHost)
{
    std::optional<std::string> host = remoteHost ? usableHostAddress(*remoteHost) : std::nullopt;
    const std::string hostText = host ? *host : std::string("localhost");
    const std::string url = fmt::format("http://{}:{}", bracketedIfIPv6(hostText), port);
    // A colon forces quotes because the URL then has brackets, which a shell can read as a file
    // name pattern.
    const bool plain = std::ranges::all_of(hostText, isPlainHostCharacter) && hostText.find(':') == std::string::npos;
    return "curl -i " + (plain ? url : singleQuoted(url));
}

}
