#include "core/Updates/InterruptedSwap.hpp"

#include <vector>

namespace orvantis
{

void resolveInterruptedSwap(const std::filesystem::path& bundle, const std::filesystem::path& updatesRoot)
{
    std::error_code error;
    const std::string name = bundle.filename().string();
    if (!name.empty()) {
        std::vector<std::filesystem::path> backups;
        std::vector<std::filesystem::path> incoming;
        for (const auto& entry : std::filesystem::directory_iterator(bundle.parent_path(), error)) {
            const std::string other = entry.path().filename().string();
            if (other.starts_with(name + ".backup-")) {
                backups.push_back(entry.path());
            } else if (other.starts_with(name + ".incoming-")) {
                incoming.push_back(entry.path());
            }
        }
        // Killed between the two renames: the old bundle is whole in its backup. A copy coming in
        // may have been cut short, so it is never taken for the bundle.
        if (!std::filesystem::exists(std::filesystem::symlink_status(bundle, error)) && !backups.empty()) {
            std::filesystem::rename(backups.front(), bundle, error);
        }
        if (std::filesystem::exists(std::filesystem::symlink_status(bundle, error))) {
            for (const auto& list : { backups, incoming }) {
                for (const auto& leftover : list) {
                    std::filesystem::remove_all(leftover, error);
                }
            }
        }
    }
    if (!updatesRoot.empty()) {
        std::vector<std::filesystem::path> work;
        for (const auto& entry : std::filesystem::directory_iterator(updatesRoot, error)) {
            work.push_back(entry.path());
        }
        for (const auto& leftover : work) {
            std::filesystem::remove_all(leftover, error);
        }
    }
}

}
