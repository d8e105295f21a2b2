#pragma once

#include "core/Localization/AppLanguage.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis
{

// One entry of the feed's "platforms" object.
struct UpdatePlatformAsset {
    std::string version;
    std::int64_t buildNumber = 0;
    std::string url;
    std::optional<std::string> fallbackURL;
    std::string sha256;
    std::int64_t sizeBytes = 0;
    std::optional<std::string> ed25519Signature;
    std::optional<std::string> minOSVersion;

    friend bool operator==(const UpdatePlatformAsset&, const UpdatePlatformAsset&) = default;
};

// The update feed document.
struct UpdateManifest {
    std::int64_t schemaVersion = 0;
    std::string latestVersion;
    std::int64_t buildNumber = 0;
    std::optional<std::string> publishedAt;
    std::optional<std::string> releaseNotesPL;
    std::optional<std::string> releaseNotesEN;
    std::map<std::string, UpdatePlatformAsset> platforms;

    // The asked language's notes, else the other language's, else "".
    std::string releaseNotes(ResolvedLanguage language) const;

    friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;
};

// Reads the JSON document as a whole: a missing required key, a wrong type or text that is not JSON
// fails with a description of what is wrong. Unknown keys are ignored.
std::expected<UpdateManifest, std::string> decodeUpdateManifest(std::string_view json);
// The same layout back, optional fields left out when absent.
std::string encodeUpdateManifest(const UpdateManifest& manifest);

}
