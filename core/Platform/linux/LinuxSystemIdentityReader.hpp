#pragma once

#include "core/Platform/SystemProfileFacts.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace orvantis
{

// Reads /etc/machine-info, /sys/class/dmi/id, /proc/device-tree/model and os-release below root.
// Empty values read as absent.
SystemIdentityFacts readSystemIdentity(const std::filesystem::path& root = "/");

// KEY=VALUE lines of an os-release or machine-info file, shell quoting removed; comments skipped.
std::map<std::string, std::string> parseEnvironmentFile(std::string_view text);

}
