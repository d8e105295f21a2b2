/*
 * Repairs the install folder after a swap that was cut off, then clears the updates work root.
 * Siblings are sorted by name prefix into backups and incoming copies, a missing bundle is
 * restored from a backup, and leftovers go only once a bundle stands. The order matters, since a
 * backup may be the last whole copy.
 */
#include "core/Updates/InterruptedSwap.hpp"

#include <algorithm>
#include <vector>

namespace orvantis
{

namespace
{

// A folder's entries; those that could not be read are left out.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // The error-code forms don't throw: a folder that is missing or fails midway just ends the
    // list. Callers rename and delete only after the listing is complete.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    return entries;
}

bool holds(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    // Compares whole components, so "/u/work1" does not hold "/u/work10/bin" although the text
    // begins alike.
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folderEnd == folder.end();
}

}

void resolveInterruptedSwap(const std::filesystem::path& bundle, const std::filesystem::path& updatesRoot,
    const std::filesystem::path& runningProgram)
{
    std::error_code error;
    const std::string name = bundle.filename().string();
    if (!name.empty()) {
        std::vector<std::filesystem::path> backups;
        std::vector<std::filesystem::path> incoming;
        for (const auto& entry : entriesOf(bundle.parent_path())) {
            const std::string other = entry.filename().string();
            if (other.starts_with(name + ".backup-")) {
                backups.push_back(entry);
            } else if (other.starts_with(name + ".incoming-")) {
                incoming.push_back(entry);
            }
        }
        // Killed between the two renames: the old bundle is whole in its backup. A copy coming in
        // may have been cut short, so it is never taken for the bundle.
        if (!std::filesystem::exists(std::filesystem::symlink_status(bundle, error)) && !backups.empty()) {
            // symlink_status does not follow links, so even a dangling link at the bundle's path
            // counts as present and is not replaced.
            std::filesystem::rename(backups.front(), bundle, error);
        }
        // Asked again because the rename may have failed; the backups then stay for another try. A
        // backup just restored no longer exists under its old name, so removing it does nothing.
        if (std::filesystem::exists(std::filesystem::symlink_status(bundle, error))) {
            for (const auto& list : { backups, incoming }) {
                for (const auto& leftover : list) {
                    std::filesystem::remove_all(leftover, error);
                }
            }
        }
    }
    if (!updatesRoot.empty()) {
        for (const auto& leftover : entriesOf(updatesRoot)) {
            if (!runningProgram.empty() && holds(leftover, runningProgram)) {
                continue;
            }
            std::filesystem::remove_all(leftover, error);
        }
    }
}

}
