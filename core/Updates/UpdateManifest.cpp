/*
 * Turns the update feed's JSON into an UpdateManifest and back. Decoding passes the parsed
 * document through small readers that check presence and type and throw DecodeError on the first
 * mismatch; decodeUpdateManifest catches it and returns its text, so a caller gets a complete
 * manifest or one description. Encoding writes the same keys and leaves out unset optionals, so
 * decoding its output gives an equal manifest. A key renamed on one side has to be renamed on the
 * other.
 */
#include "core/Updates/UpdateManifest.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace orvantis
{

namespace
{

using Json = nlohmann::json;

struct DecodeError {
    std::string description;
};

// The returned reference points into the parsed document and must not outlive it. A key present
// with null passes here and is refused by the typed reader that follows.
const Json& required(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end()) {
        throw DecodeError { fmt::format("No value associated with key \"{}\".", key) };
    }
    return *found;
}

std::int64_t integerValue(const Json& value, const char* key)
{
    // The library counts unsigned values as integers too, and they can exceed the signed range:
    // 9223372036854775807 passes, 9223372036854775808 is refused instead of wrapping to a negative
    // number. A value such as 1.0 is a float and is refused.
    if (value.is_number_integer()
        && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX)) {
        return value.get<std::int64_t>();
    }
    throw DecodeError { fmt::format(
        "Expected an integer for key \"{}\" but found {}.", key, value.type_name()) };
}

std::string textValue(const Json& value, const char* key)
{
    if (!value.is_string()) {
        throw DecodeError { fmt::format(
            "Expected a string for key \"{}\" but found {}.", key, value.type_name()) };
    }
    return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    // Null counts as absent, but a value of another type, such as 5, still reaches textValue and
    // fails the whole decode.
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return textValue(*found, key);
}

const Json& objectValue(const Json& value, const char* what)
{
    if (!value.is_object()) {
        throw DecodeError { fmt::format("Expected an object for {} but found {}.", what, value.type_name()) };
    }
    return value;
}

UpdatePlatformAsset decodeAsset(const Json& object)
{
    UpdatePlatformAsset asset;
    asset.version = textValue(required(object, "version"), "version");
    asset.buildNumber = integerValue(required(object, "build_number"), "build_number");
    asset.url = textValue(required(object, "url"), "url");
    asset.fallbackURL = optionalText(object, "fallback_url");
    asset.sha256 = textValue(required(object, "sha256"), "sha256");
    asset.sizeBytes = integerValue(required(object, "size_bytes"), "size_bytes");
    asset.ed25519Signature = optionalText(object, "ed25519_signature");
    asset.minOSVersion = optionalText(object, "min_os_version");
    return asset;
}

void putOptional(Json& object, const char* key, const std::optional<std::string>& value)
{
    if (value) {
        object[key] = *value;
    }
}

}

std::string UpdateManifest::releaseNotes(ResolvedLanguage language) const
{
    const auto& first = language == ResolvedLanguage::en ? releaseNotesEN : releaseNotesPL;
    const auto& second = language == ResolvedLanguage::en ? releaseNotesPL : releaseNotesEN;
    // Only an unset field falls through: with English asked, unset English and Polish "Nowe" give
    // "Nowe", while a present but empty English text is returned as it is.
    return first.value_or(second.value_or(std::string()));
}

std::expected<UpdateManifest, std::string> decodeUpdateManifest(std::string_view json)
{
    // With exceptions off, malformed text comes back as a discarded value, which must be tested
    // before any other use.
    const Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded()) {
        return std::unexpected("The given data was not valid JSON.");
    }
    try {
        const Json& root = objectValue(document, "the manifest");
        UpdateManifest manifest;
        manifest.schemaVersion = integerValue(required(root, "schema_version"), "schema_version");
        manifest.latestVersion = textValue(required(root, "latest_version"), "latest_version");
        manifest.buildNumber = integerValue(required(root, "build_number"), "build_number");
        manifest.publishedAt = optionalText(root, "published_at");
        manifest.releaseNotesPL = optionalText(root, "release_notes_pl");
        manifest.releaseNotesEN = optionalText(root, "release_notes_en");
        // Platform names are taken as they come, without a list of known ones; a single bad entry
        // rejects the whole manifest.
        for (const auto& [key, value] :
            objectValue(required(root, "platforms"), "key \"platforms\"").items()) {
            manifest.platforms.emplace(key, decodeAsset(objectValue(value, "a platform entry")));
        }
        return manifest;
    } catch (const DecodeError& error) {
        return std::unexpected(error.description);
    }
}

std::string encodeUpdateManifest(const UpdateManifest& manifest)
{
    Json root = Json::object();
    root["schema_version"] = manifest.schemaVersion;
    root["latest_version"] = manifest.latestVersion;
    root["build_number"] = manifest.buildNumber;
    putOptional(root, "published_at", manifest.publishedAt);
    putOptional(root, "release_notes_pl", manifest.releaseNotesPL);
    putOptional(root, "release_notes_en", manifest.releaseNotesEN);
    // Starting from an explicit object makes a manifest without platforms write {} rather than
    // null, which the decoder would refuse.
    Json platforms = Json::object();
    for (const auto& [key, asset] : manifest.platforms) {
        Json entry = Json::object();
        entry["version"] = asset.version;
        entry["build_number"] = asset.buildNumber;
        entry["url"] = asset.url;
        putOptional(entry, "fallback_url", asset.fallbackURL);
        entry["sha256"] = asset.sha256;
        entry["size_bytes"] = asset.sizeBytes;
        putOptional(entry, "ed25519_signature", asset.ed25519Signature);
        putOptional(entry, "min_os_version", asset.minOSVersion);
        platforms[key] = std::move(entry);
    }
    root["platforms"] = std::move(platforms);
    return root.dump();
}

}
