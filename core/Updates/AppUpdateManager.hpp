#pragma once

#include "core/Updates/AppVersion.hpp"
#include "core/Updates/UpdateConfig.hpp"
#include "core/Updates/UpdateError.hpp"
#include "core/Updates/UpdateHTTPTransport.hpp"
#include "core/Updates/UpdateModels.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <sys/types.h>

namespace orvantis
{

// Checks the feed, downloads and verifies the archive, stages the bundle and starts the swap.
// Every operation blocks; the store calls them from a worker thread. The fields never change, so
// several operations may run at once.
class AppUpdateManager final
{
public:
    AppUpdateManager(
        UpdateConfig config, AppVersion currentVersion, std::shared_ptr<UpdateHTTPTransport> transport);

    // Success with the offer, or with nothing when there is no newer, unskipped asset for this platform.
    // A stop request ends the transfer at once, as a network error.
    std::expected<std::optional<AvailableUpdate>, UpdateError> checkForUpdates(
        const std::optional<std::string>& skippedVersion, bool ignoreSkipped, std::stop_token stop = {}) const;

    // Downloads into a fresh private work folder and checks digest and, with a key, the signature.
    // Returns the archive; throws UpdateException or std::system_error, leaving no work folder.
    std::filesystem::path downloadAndVerify(
        const AvailableUpdate& update, const UpdateProgressCallback& onProgress, std::stop_token stop = {}) const;

    // Unpacks beside the archive into "staged", finds and checks the bundle (identifier, the offered
    // version and build, executable, modes) and decides whether it can replace the target in place.
    // Throws UpdateException or std::system_error; nothing is removed on failure.
    PreparedMacUpdate stageAndPrepareMacInstall(const std::filesystem::path& zipURL,
        const std::filesystem::path& targetBundleURL, const std::string& expectedBundleIdentifier,
        const AppVersion& expectedVersion) const;

    // Writes the swap script into the private folder and starts it detached; returns at once.
    void launchAtomicSwapHelper(const std::filesystem::path& stagedAppURL,
        const std::filesystem::path& targetBundleURL, const std::filesystem::path& stagingRoot,
        pid_t currentPID) const;

    const UpdateConfig& config() const { return config_; }
    const AppVersion& currentVersion() const { return currentVersion_; }

    // An archive announced without a size may not grow beyond this.
    static constexpr std::int64_t maximumArchiveBytes = std::int64_t(1) << 30;

private:
    UpdateConfig config_;
    AppVersion currentVersion_;
    std::shared_ptr<UpdateHTTPTransport> transport_;
};

// The archive's file name from the address's last segment, unless that is empty, ".", "..", holds
// "/" or NUL or starts with "."; then "Orvantis-" + short version + ".zip".
std::string updateArchiveFileName(const UpdateURL& url, const AppVersion& version);

}
