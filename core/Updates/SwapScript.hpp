#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace orvantis
{

// The swap-and-relaunch script. Its six positional parameters: the application's pid, the staged
// bundle, the target bundle, the backup location (the target's path plus ".backup-<id>"; the copy
// coming in is the target's path plus ".incoming-<id>"), the staging folder and the script itself.
// Paths only ever arrive as parameters, never inside the text.
std::string_view swapScriptText();

// Writes the script to a new file (exclusive, not through a link, mode 0700) and starts it with
// /bin/sh in its own session, stdio on /dev/null and no other descriptors. Not waited for; returns the
// shell's pid. Throws std::system_error when it cannot be written or started.
pid_t startSwapScript(const std::filesystem::path& scriptPath, pid_t pid, const std::filesystem::path& staged,
    const std::filesystem::path& target, const std::filesystem::path& backup,
    const std::filesystem::path& stagingRoot);

}
