#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvantis::linux_text
{

// The names in a folder of devices (/sys/block, /sys/class/power_supply), sorted; empty when it cannot
// be listed. Read every second while devices come and go seldom: under the real /sys a listing is kept
// until the kernel reports a device added, removed or renamed. Any other folder (a test's recorded
// tree) is listed afresh each time. Thread-safe.
std::vector<std::string> deviceFolderEntries(const std::filesystem::path& folder);

}
