#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace orvantis::ProcessProtectionPolicy
{

// System processes of macOS, Windows and Linux whose freezing would destabilise the machine, lower case.
const std::unordered_set<std::string>& protectedProcessNames();

// Whether a process may not be frozen: pids 0 to 4, this program's own pid (also for a remote pid),
// an extra pid, or a protected name after trimming, lower-casing and dropping one ".exe".
bool isProtectedFromFreeze(
    std::int32_t pid, std::string_view name, const std::unordered_set<std::int32_t>& extraProtectedPIDs = {});

// The name as compared with the protected set.
std::string normalizedName(std::string_view name);

}
