/*
 * Turns a downloaded archive into a bundle fit to install, then hands the replacement to a
 * detached script. Staging unpacks and checks first, and only then asks whether the target can be
 * swapped. Its ready-to-swap result carries the three paths that the launch step takes together
 * with the application's pid.
 */
#include "core/Models/UUID.hpp"
#include "core/Updates/AppUpdateManager.hpp"
#include "core/Updates/SwapScript.hpp"
#include "core/Updates/UpdateArchiveExtractor.hpp"
#include "core/Updates/UpdateBundleInspector.hpp"
#include "core/Updates/UpdateWorkFolder.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace orvantis
{

namespace
{

bool isWritableFolder(const std::filesystem::path& folder)
{
    // AT_EACCESS tests the effective user and group; a plain access check would use the real ones.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

std::filesystem::path withoutTrailingSlash(const std::filesystem::path& path)
{
    // "/opt/Orvantis.app/" has an empty last component, hence no ".app" extension, and a suffix
    // added to it would name something inside the bundle.
    return path.has_filename() ? path : path.parent_path();
}

}

PreparedMacUpdate AppUpdateManager::stageAndPrepareMacInstall(const std::filesystem::path& zipURL,
    const std::filesystem::path& targetBundleURL, const std::string& expectedBundleIdentifier,
    const AppVersion& expectedVersion) const
{
    const auto stagingRoot = zipURL.parent_path() / "staged";
    std::error_code ignored;
    // Entries left by an earlier attempt would mix with the new ones and could be found as the
    // bundle.
    std::filesystem::remove_all(stagingRoot, ignored);
    std::filesystem::create_directories(stagingRoot);

    extractUpdateArchive(zipURL, stagingRoot);

    const auto bundle = findAppBundle(stagingRoot);
    if (!bundle) {
        throw UpdateException(UpdateError::extractionFailed("Orvantis.app not found in archive"));
    }
    if (readBundleIdentifier(*bundle) != expectedBundleIdentifier) {
        throw UpdateException(UpdateError::codeSignatureInvalid("CFBundleIdentifier mismatch"));
    }
    if (auto failure = bundleCheckFailure(*bundle, expectedVersion)) {
        throw UpdateException(UpdateError::codeSignatureInvalid(std::move(*failure)));
    }
    const auto target = withoutTrailingSlash(targetBundleURL);
    // Renaming the bundle changes entries of its parent folder, so that is the folder that must be
    // writable.
    if (target.extension() == ".app" && isWritableFolder(target.parent_path())) {
        return PreparedMacUpdates::ReadyToSwap { *bundle, targetBundleURL, stagingRoot };
    }
    return PreparedMacUpdates::ManualOpen { *bundle };
}

void AppUpdateManager::launchAtomicSwapHelper(const std::filesystem::path& stagedAppURL,
    const std::filesystem::path& targetBundleURL, const std::filesystem::path& stagingRoot,
    pid_t currentPID) const
{
    const auto target = withoutTrailingSlash(targetBundleURL);
    auto backup = target;
    // As a sibling of the target, the backup can be reached by a rename.
    backup += ".backup-" + UUID::random().text();
    const auto script = privateUpdatesRoot() / ("orvantis-swap-" + UUID::random().text() + ".sh");
    startSwapScript(script, currentPID, stagedAppURL, target, backup, stagingRoot);
}

}
