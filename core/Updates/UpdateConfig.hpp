#pragma once

#include "core/Updates/UpdateURL.hpp"

#include <map>
#include <optional>
#include <string>

namespace orvantis
{

// The updater's settings, fixed for the life of the process.
struct UpdateConfig {
    UpdateConfig(UpdateURL feedURL, std::string platformKey,
        std::optional<std::string> ed25519PublicKeyBase64, double autoCheckIntervalSeconds);

    // The built-in feed (a build setting) and this build's asset key, "linux-" + the machine.
    static const UpdateURL& defaultFeedURL();
    static const std::string& defaultPlatformKey();
    // The signing key the build was made with (a build setting); none when it was left empty.
    static std::optional<std::string> builtInPublicKey();

    // Reads ORVANTIS_UPDATE_FEED_URL and ORVANTIS_UPDATE_ED25519_PUBKEY (else the built-in key); never
    // fails.
    static UpdateConfig current(const std::map<std::string, std::string>& environment);
    // The same over the process environment.
    static UpdateConfig currentFromProcessEnvironment();

    // Plain http is allowed only to this machine: scheme http, host exactly 127.0.0.1 or localhost.
    bool allowsInsecureLocalhost() const;

    UpdateURL feedURL;
    std::string platformKey;
    std::optional<std::string> ed25519PublicKeyBase64;
    double autoCheckIntervalSeconds = 43200;
};

}
