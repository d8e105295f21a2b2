#pragma once

#include <filesystem>

namespace orvantis
{

// What a killed update swap can leave beside the installed bundle: its ".backup-<id>" and
// ".incoming-<id>" siblings, each a whole folder or a copy cut short. The installed bundle stays; when
// it is missing, a backup goes back in its place. Every other leftover is removed, and so is the
// updates work root (downloads, staged bundles, swap scripts) when one is given. Errors are ignored:
// whatever cannot be removed now is tried again at the next start. An empty bundle path leaves the
// install alone.
void resolveInterruptedSwap(
    const std::filesystem::path& bundle, const std::filesystem::path& updatesRoot = {});

}
