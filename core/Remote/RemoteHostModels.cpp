/*
 * Converts saved SSH hosts to and from JSON, builds the ssh destination and hashes a host record.
 * Incoming text is parsed once, then each object goes through hostFromObject(), the one place that
 * checks keys and types; a failed check comes back as text. The list has a lenient reader that
 * counts bad elements, and a strict one built on it that refuses the list if the count is above
 * zero. Writing goes through hostToObject().
 */
#include "core/Remote/RemoteHostModels.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Formatting/BoundedJson.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orvantis {

namespace {

using Json = nlohmann::json;

// Stops at the first problem and returns its text, so a partly filled host never reaches the
// caller. Unknown keys are ignored.
std::expected<RemoteHostConfig, std::string> hostFromObject(const Json& object)
{
    if (!object.is_object()) {
        return std::unexpected("a saved host is not a JSON object");
    }
    RemoteHostConfig host;
    const auto idValue = object.find("id");
    if (idValue == object.end() || !idValue->is_string()) {
        return std::unexpected("a saved host has no \"id\" text");
    }
    const auto id = UUID::parse(idValue->get<std::string>());
    if (!id) {
        return std::unexpected("a saved host's \"id\" is not a UUID");
    }
    host.id = *id;

    // The result is the error, so nullopt means success. An empty string passes, since only
    // presence and type are checked.
    auto requiredText = [&](const char* key, std::string& target) -> std::optional<std::string> {
        const auto value = object.find(key);
        if (value == object.end() || !value->is_string()) {
            return fmt::format("a saved host has no \"{}\" text", key);
        }
        target = value->get<std::string>();
        return std::nullopt;
    };
    // A missing key and a null both leave the target untouched, so a record without "colorTag"
    // keeps the default "blue".
    auto optionalText = [&](const char* key, std::string& target) -> std::optional<std::string> {
        const auto value = object.find(key);
        if (value == object.end() || value->is_null()) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            return fmt::format("a saved host's \"{}\" is not text", key);
        }
        target = value->get<std::string>();
        return std::nullopt;
    };

    if (auto error = requiredText("displayName", host.displayName)) {
        return std::unexpected(*error);
    }
    if (auto error = requiredText("host", host.host)) {
        return std::unexpected(*error);
    }
    if (const auto port = object.find("port"); port != object.end() && !port->is_null()) {
        if (!port->is_number_integer()) {
            return std::unexpected("a saved host's \"port\" is not a whole number");
        }
        // The library stores non-negative parsed integers as unsigned. 9223372036854775808 is one
        // above the int64 maximum and would turn negative in the conversion below, so it is
        // refused first.
        if (port->is_number_unsigned() && port->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::unexpected("a saved host's \"port\" is out of range");
        }
        host.port = port->get<std::int64_t>();
    }
    // Each key is paired with the address of its field in host, so a new optional text needs one
    // more pair here and a line in hostToObject().
    for (auto [key, target] : { std::pair { "user", &host.user },
             std::pair { "identityFilePath", &host.identityFilePath }, std::pair { "colorTag", &host.colorTag } }) {
        if (auto error = optionalText(key, *target)) {
            return std::unexpected(*error);
        }
    }
    if (const auto flag = object.find("hasStoredPassword"); flag != object.end() && !flag->is_null()) {
        if (!flag->is_boolean()) {
            return std::unexpected("a saved host's \"hasStoredPassword\" is not true or false");
        }
        host.hasStoredPassword = flag->get<bool>();
    }
    return host;
}

// Writes the same keys that hostFromObject() reads, so a field added to one belongs in the other
// too. For the password only the flag is written.
Json hostToObject(const RemoteHostConfig& host)
{
    return Json {
        { "id", host.id.text() },
        { "displayName", host.displayName },
        { "host", host.host },
        { "port", host.port },
        { "user", host.user },
        { "identityFilePath", host.identityFilePath },
        { "colorTag", host.colorTag },
        { "hasStoredPassword", host.hasStoredPassword },
    };
}

std::expected<Json, std::string> parseJson(std::string_view text)
{
    Json parsed = bounded_json::parse(text);
    if (parsed.is_discarded()) {
        return std::unexpected("the saved hosts are not valid JSON");
    }
    return parsed;
}

}

std::string RemoteHostConfig::sshDestination() const
{
    const auto trimmedUser = plain_text::trimmed(user);
    const auto trimmedHost = plain_text::trimmed(host);
    // ssh would read a leading "-" as an option.
    if (trimmedUser.starts_with('-') || trimmedHost.starts_with('-')) {
        return {};
    }
    if (trimmedUser.empty()) {
        return std::string(trimmedHost);
    }
    return fmt::format("{}@{}", trimmedUser, trimmedHost);
}

std::expected<RemoteHostConfig, std::string> remoteHostFromJSON(std::string_view json)
{
    auto parsed = parseJson(json);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return hostFromObject(*parsed);
}

std::string remoteHostToJSON(const RemoteHostConfig& host)
{
    return hostToObject(host).dump();
}

std::expected<SavedRemoteHosts, std::string> savedRemoteHostsFromJSON(std::string_view json)
{
    auto parsed = parseJson(json);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    if (!parsed->is_array()) {
        return std::unexpected("the saved hosts are not a JSON array");
    }
    SavedRemoteHosts saved;
    for (const auto& element : *parsed) {
        if (auto host = hostFromObject(element)) {
            saved.hosts.push_back(std::move(*host));
        } else {
            ++saved.unreadableHosts;
        }
    }
    return saved;
}

std::expected<std::vector<RemoteHostConfig>, std::string> remoteHostsFromJSON(std::string_view json)
{
    auto saved = savedRemoteHostsFromJSON(json);
    if (!saved) {
        return std::unexpected(saved.error());
    }
    if (saved->unreadableHosts > 0) {
        return std::unexpected(fmt::format("{} saved host(s) cannot be read", saved->unreadableHosts));
    }
    // hosts is a member of a local, which a plain return would copy.
    return std::move(saved->hosts);
}

std::string remoteHostsToJSON(const std::vector<RemoteHostConfig>& hosts)
{
    Json array = Json::array();
    for (const auto& host : hosts) {
        array.push_back(hostToObject(host));
    }
    return array.dump();
}

std::optional<std::string> RemoteConnectionState::hostLabel() const
{
    return std::visit(
        [](const auto& state) -> std::optional<std::string> {
            // The test is made at compile time for each alternative: those with a host member give
            // it, and Local, which has none, gives nothing.
            if constexpr (requires { state.host; }) {
                return state.host;
            } else {
                return std::nullopt;
            }
        },
        value);
}

}

std::size_t std::hash<orvantis::RemoteHostConfig>::operator()(const orvantis::RemoteHostConfig& host) const noexcept
{
    // Uses the same fields as the defaulted operator==, so equal hosts hash equally. A field that
    // equality ignored must not be mixed in here.
    std::size_t seed = std::hash<orvantis::UUID> {}(host.id);
    auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string> {}(host.displayName));
    mix(std::hash<std::string> {}(host.host));
    mix(std::hash<std::int64_t> {}(host.port));
    mix(std::hash<std::string> {}(host.user));
    mix(std::hash<std::string> {}(host.identityFilePath));
    mix(std::hash<std::string> {}(host.colorTag));
    mix(std::hash<bool> {}(host.hasStoredPassword));
    return seed;
}
