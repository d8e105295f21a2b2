#pragma once

#include "core/Platform/HardwareFacts.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace orvantis
{

// Reads /proc/cpuinfo, /proc/meminfo, /proc/stat and /sys/devices/{system/cpu,cpu_core,cpu_atom}
// below root. sysconf fallbacks describe only the running machine, so they are read for "/" alone.
HardwareFacts readHardwareFacts(const std::filesystem::path& root = "/");

// A kernel CPU list such as "0-3,6,8-11", ascending; absent when malformed or empty.
std::optional<std::vector<int>> parseCpuList(std::string_view text);
// A sysfs cache size such as "48K" or "2M" in bytes.
std::optional<std::uint64_t> parseCacheSize(std::string_view text);
// The brand of /proc/cpuinfo by the remote agent's rule: the first line named "model name",
// "Hardware" or "Processor", its text between the first and second ":", trimmed.
std::optional<std::string> cpuinfoBrand(std::string_view cpuinfo);

}
