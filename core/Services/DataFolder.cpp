/*
 * Finds the per-user data folder by trying base folders in a fixed order and creating the first
 * that works. The search reads only the environment struct it is given, so callers can pass their
 * own values. If every candidate fails, it falls back to a temporary folder remembered for the
 * life of the process.
 */
#include "core/Services/DataFolder.hpp"

#include "core/Platform/HomeDirectory.hpp"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvantis {

namespace {

std::optional<std::string> nonEmpty(const char* value)
{
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// The XDG rules ignore a relative base folder.
std::optional<std::filesystem::path> absolute(const std::optional<std::string>& value)
{
    if (!value || value->empty() || (*value)[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*value);
}

// Creates the folder and its missing parents with mode 0700; true when it is a folder afterwards.
bool makePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    const auto parent = folder.parent_path();
    // Parents are made first; the recursion ends at an existing folder or at the root, which is
    // its own parent.
    if (parent != folder && !parent.empty() && !makePrivateFolder(parent)) {
        return false;
    }
    // EEXIST is not a failure, because another process may create the folder after the check
    // above; the last check rejects anything that is not a folder.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return std::filesystem::is_directory(folder, error);
}

}

DataFolderEnvironment currentDataFolderEnvironment()
{
    DataFolderEnvironment environment;
    environment.xdgDataHome = nonEmpty(std::getenv("XDG_DATA_HOME"));
    environment.home = nonEmpty(currentHomeDirectory().c_str());
    environment.xdgRuntimeDir = nonEmpty(std::getenv("XDG_RUNTIME_DIR"));
    // A relative or empty TMPDIR is ignored, which leaves the default root in place.
    if (auto tmp = absolute(nonEmpty(std::getenv("TMPDIR")))) {
        environment.temporaryRoot = *tmp;
    }
    return environment;
}

std::expected<std::filesystem::path, std::string> orvantisDataFolder(const DataFolderEnvironment& environment)
{
    std::vector<std::filesystem::path> candidates;
    if (auto base = absolute(environment.xdgDataHome)) {
        candidates.push_back(*base / "Orvantis");
    }
    if (auto home = absolute(environment.home)) {
        candidates.push_back(*home / ".local" / "share" / "Orvantis");
    }
    if (auto runtime = absolute(environment.xdgRuntimeDir)) {
        candidates.push_back(*runtime / "Orvantis");
    }
    for (const auto& candidate : candidates) {
        if (makePrivateFolder(candidate)) {
            return candidate;
        }
    }
    // mkdtemp makes a fresh 0700 folder nobody else can have prepared; one per process and root.
    static std::mutex mutex;
    static std::vector<std::pair<std::filesystem::path, std::filesystem::path>> made;
    // Held through mkdtemp, so two threads asking at once cannot each make a folder for the same
    // root.
    std::lock_guard guard(mutex);
    for (const auto& [root, folder] : made) {
        if (root == environment.temporaryRoot) {
            return folder;
        }
    }
    // mkdtemp replaces the X characters in place, so afterwards this string holds the real path.
    std::string pattern = (environment.temporaryRoot / "Orvantis-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::unexpected("no data folder could be created (no writable home, runtime or temporary folder)");
    }
    made.emplace_back(environment.temporaryRoot, pattern);
    return std::filesystem::path(pattern);
}

std::expected<std::filesystem::path, std::string> orvantisDataFolder()
{
    return orvantisDataFolder(currentDataFolderEnvironment());
}

}
