#pragma once

#include <filesystem>

namespace orvantis
{

// What a killed update swap can leave beside the installed bundle: its ".backup-<id>" and
// ".incoming-<id>" siblings, each a whole folder or a copy cut short. The installed bundle stays; when
// it is missing, a backup goes back in its place. Every other leftover is removed, and so is the
// updates work root (downloads, staged bundles, swap scripts) when one is given. Errors are ignored:
// whatever cannot be removed now is tried again at the next start. An empty bundle path leaves the
// install alone. The work folder holding `runningProgram` stays: a verified bundle started from where
// it was staged ("Launch New Version") must not delete itself.
void resolveInterruptedSwap(const std::filesystem::path& bundle, const std::filesystem::path& updatesRoot = {},
    const std::filesystem::path& runningProgram = {});

}
