/*
 * Assembles the updater's settings from build-time macros and two environment variables. The
 * process environment is copied into a map and handed to current, which lets a usable variable
 * override its built-in value and otherwise falls back without reporting it. The platform key and
 * check interval cannot be overridden this way. The built-in feed and platform key are created on
 * first use and shared by reference until the process ends.
 */
#include "core/Updates/UpdateConfig.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#ifndef ORVANTIS_UPDATE_FEED_URL
#error "ORVANTIS_UPDATE_FEED_URL is a build setting (cmake/Packaging.cmake)"
#endif
#ifndef ORVANTIS_UPDATE_ED25519_PUBKEY
#error "ORVANTIS_UPDATE_ED25519_PUBKEY is a build setting (cmake/Packaging.cmake)"
#endif
#ifndef ORVANTIS_UPDATE_PLATFORM_KEY
#error "ORVANTIS_UPDATE_PLATFORM_KEY is a build setting (cmake/Packaging.cmake)"
#endif

// Declared at global scope because inside the namespace it would name a different variable from
// the C library's.
extern char** environ;

namespace orvantis
{

namespace
{

// Twelve hours, in seconds.
constexpr double autoCheckInterval = 43200;

// A variable that is unset or holds only blanks gives the same absent result, so callers need one
// fallback path.
std::optional<std::string> trimmedValue(
    const std::map<std::string, std::string>& environment, const char* name)
{
    const auto found = environment.find(name);
    if (found == environment.end()) {
        return std::nullopt;
    }
    const auto trimmed = plain_text::trimmed(found->second);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

}

UpdateConfig::UpdateConfig(UpdateURL feedURL, std::string platformKey,
    std::optional<std::string> ed25519PublicKeyBase64, double autoCheckIntervalSeconds)
    : feedURL(std::move(feedURL))
    , platformKey(std::move(platformKey))
    , ed25519PublicKeyBase64(std::move(ed25519PublicKeyBase64))
    , autoCheckIntervalSeconds(autoCheckIntervalSeconds)
{
}

const UpdateURL& UpdateConfig::defaultFeedURL()
{
    // Parsed once, even when threads race to the first call. If parsing throws, the static stays
    // uninitialised and the next call tries again.
    static const UpdateURL url = [] {
        auto parsed = UpdateURL::parse(ORVANTIS_UPDATE_FEED_URL);
        if (!parsed) {
            throw std::logic_error("the built-in update feed is not a URL");
        }
        return *parsed;
    }();
    return url;
}

std::optional<std::string> UpdateConfig::builtInPublicKey()
{
    const auto trimmed = plain_text::trimmed(std::string_view(ORVANTIS_UPDATE_ED25519_PUBKEY));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

const std::string& UpdateConfig::defaultPlatformKey()
{
    static const std::string key = ORVANTIS_UPDATE_PLATFORM_KEY;
    return key;
}

UpdateConfig UpdateConfig::current(const std::map<std::string, std::string>& environment)
{
    std::optional<UpdateURL> feed;
    if (const auto text = trimmedValue(environment, "ORVANTIS_UPDATE_FEED_URL")) {
        // An address that does not parse leaves feed empty, so the built-in feed is used.
        feed = UpdateURL::parse(*text);
    }
    auto key = trimmedValue(environment, "ORVANTIS_UPDATE_ED25519_PUBKEY");
    // Setting the variable to blanks does not switch the key off; the built-in one returns. The
    // key's format is not examined here.
    if (!key) {
        key = builtInPublicKey();
    }
    return UpdateConfig(feed ? *feed : defaultFeedURL(), defaultPlatformKey(), std::move(key), autoCheckInterval);
}

UpdateConfig UpdateConfig::currentFromProcessEnvironment()
{
    std::map<std::string, std::string> environment;
    // Splits at the first '=', so "A=b=c" gives A the value "b=c". emplace keeps the first of two
    // entries with the same name. No other thread may change the environment during this loop.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string_view::npos) {
            environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
        }
    }
    return current(environment);
}

bool UpdateConfig::allowsInsecureLocalhost() const
{
    return feedURL.scheme() == "http" && (feedURL.host() == "127.0.0.1" || feedURL.host() == "localhost");
}

}
