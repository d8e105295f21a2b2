/*
 * Checks an update feed and fetches the offered archive. checkForUpdates() returns its failures as
 * values and hands out an AvailableUpdate, which the caller passes to downloadAndVerify(); that
 * method throws its failures and returns the archive's path only after the checksum and, if a key
 * is configured, the signature have passed. Both refuse a disallowed URL before contacting the
 * transport.
 */
#include "core/Updates/AppUpdateManager.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"
#include "core/Updates/UpdateVerifier.hpp"
#include "core/Updates/UpdateWorkFolder.hpp"

#include <exception>
#include <utility>

namespace orvantis
{

namespace
{

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// Errors are ignored so that a failed clean-up cannot replace the failure being reported.
void removeQuietly(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// A missing signature and an exception during verification both count as a signature that does not
// hold.
bool signatureHolds(
    const std::filesystem::path& archive, const UpdatePlatformAsset& asset, const std::string& key)
{
    if (!asset.ed25519Signature) {
        return false;
    }
    try {
        return UpdateVerifier::verifyEd25519(archive, *asset.ed25519Signature, key);
    } catch (const std::exception&) {
        return false;
    }
}

}

// The name comes from the URL and is joined to the work folder, so names that are hidden, contain
// a separator or NUL, or point to a folder give way to one built from the version.
std::string updateArchiveFileName(const UpdateURL& url, const AppVersion& version)
{
    const std::string name = url.lastPathComponent();
    const bool refused = name.empty() || name == "." || name == ".." || name.starts_with('.')
        || name.find('/') != std::string::npos || name.find('\0') != std::string::npos;
    return refused ? "Orvantis-" + version.shortString() + ".zip" : name;
}

AppUpdateManager::AppUpdateManager(
    UpdateConfig config, AppVersion currentVersion, std::shared_ptr<UpdateHTTPTransport> transport)
    : config_(std::move(config))
    , currentVersion_(currentVersion)
    , transport_(std::move(transport))
{
}

// An empty optional means there is nothing to offer, which is not an error: no entry for this
// platform, no newer version, or a version the user skipped.
std::expected<std::optional<AvailableUpdate>, UpdateError> AppUpdateManager::checkForUpdates(
    const std::optional<std::string>& skippedVersion, bool ignoreSkipped, std::stop_token stop) const
{
    if (!UpdateVerifier::isAllowedDownloadURL(config_.feedURL, config_.allowsInsecureLocalhost())) {
        return std::unexpected(UpdateError::insecureURL(config_.feedURL.absoluteString()));
    }
    HTTPFetchResult answer;
    try {
        // The transport reports by throwing; its own UpdateError is passed on unchanged, while
        // other exceptions become network errors.
        answer = transport_->fetchData(config_.feedURL, stop);
    } catch (const UpdateException& error) {
        return std::unexpected(error.error());
    } catch (const std::exception& error) {
        return std::unexpected(UpdateError::networkError(error.what()));
    }
    if (!isSuccess(answer.status)) {
        return std::unexpected(UpdateError::serverError(answer.status));
    }
    const auto manifest = decodeUpdateManifest(answer.body);
    if (!manifest) {
        return std::unexpected(UpdateError::invalidManifest(manifest.error()));
    }
    const auto entry = manifest->platforms.find(config_.platformKey);
    if (entry == manifest->platforms.end()) {
        return std::nullopt;
    }
    const UpdatePlatformAsset& asset = entry->second;
    // The platform entry overrides the manifest field by field: an empty version with build 12
    // takes the manifest's latestVersion but keeps 12.
    const std::string& versionText = asset.version.empty() ? manifest->latestVersion : asset.version;
    const std::int64_t build = asset.buildNumber >= 1 ? asset.buildNumber : manifest->buildNumber;
    const auto candidate = AppVersion::parse(versionText, build);
    if (!candidate) {
        return std::unexpected(UpdateError::invalidManifest("Unparseable version '" + versionText + "'"));
    }
    // Strictly newer, so the running version is not offered again.
    if (!(currentVersion_ < *candidate)) {
        return std::nullopt;
    }
    // The stored text may be in either the short or the full form; a blank one skips nothing.
    if (!ignoreSkipped && skippedVersion) {
        const auto skipped = plain_text::trimmed(*skippedVersion);
        if (!skipped.empty()
            && (skipped == candidate->shortString() || skipped == candidate->description())) {
            return std::nullopt;
        }
    }
    return AvailableUpdate { *candidate, manifest->publishedAt, manifest->releaseNotes(ResolvedLanguage::pl),
        manifest->releaseNotes(ResolvedLanguage::en), asset };
}

// On success the work folder is left in place, since the returned archive lies in it; the refusals
// after its creation remove it.
std::filesystem::path AppUpdateManager::downloadAndVerify(
    const AvailableUpdate& update, const UpdateProgressCallback& onProgress, std::stop_token stop) const
{
    const auto url = UpdateURL::parse(update.asset.url);
    if (!url || !UpdateVerifier::isAllowedDownloadURL(*url, config_.allowsInsecureLocalhost())) {
        throw UpdateException(UpdateError::insecureURL(update.asset.url));
    }
    const auto workFolder = makeUpdateWorkFolder();
    const auto destination = workFolder / updateArchiveFileName(*url, update.version);
    // A size below 1 counts as not stated, and the general maximum applies instead.
    const std::int64_t limit = update.asset.sizeBytes >= 1 ? update.asset.sizeBytes : maximumArchiveBytes;
    int status = 0;
    try {
        // Whatever is thrown here, the partial download is removed and the same exception goes on
        // to the caller.
        status = transport_->downloadFile(*url, destination, onProgress, limit, stop);
    } catch (...) {
        removeQuietly(workFolder);
        throw;
    }
    if (!isSuccess(status)) {
        removeQuietly(workFolder);
        throw UpdateException(UpdateError::serverError(status));
    }
    bool digestMatches = false;
    try {
        // An archive that cannot be read for hashing is treated as a mismatch.
        digestMatches = UpdateVerifier::verifySHA256(destination, update.asset.sha256);
    } catch (const std::exception&) {
        digestMatches = false;
    }
    if (!digestMatches) {
        removeQuietly(workFolder);
        throw UpdateException(UpdateError::checksumMismatch());
    }
    const auto& key = config_.ed25519PublicKeyBase64;
    // The signature is checked in addition to the digest, and only with a non-empty key; once
    // there is a key, an asset without a signature is refused.
    if (key && !key->empty() && !signatureHolds(destination, update.asset, *key)) {
        removeQuietly(workFolder);
        throw UpdateException(UpdateError::signatureMismatch());
    }
    return destination;
}

}
