#pragma once

#include "core/Updates/AppVersion.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvantis
{

// The bundle's identity file, holding "CFBundleIdentifier", "CFBundleShortVersionString" and
// "CFBundleVersion"; the running executable lies at bin/Orvantis.
inline constexpr const char* bundleInfoFileName = "bundle-info.json";
inline constexpr const char* bundleExecutablePath = "bin/Orvantis";

// "Orvantis.app" in the folder; else the first non-hidden entry ending in ".app"; else the first entry
// holding an "Orvantis.app" one level down.
std::optional<std::filesystem::path> findAppBundle(const std::filesystem::path& folder);

// The identifier from the bundle's identity file; absent when unreadable or missing.
std::optional<std::string> readBundleIdentifier(const std::filesystem::path& bundle);

// What can be checked of a bundle on this system, in place of a code signature: no special files,
// setuid/setgid or world-writable modes and no link leaving the bundle; bin/Orvantis an executable ELF
// for this machine; the identity file's version and build those offered. The failure reason, or nothing.
std::optional<std::string> bundleCheckFailure(
    const std::filesystem::path& bundle, const AppVersion& expectedVersion);

}
