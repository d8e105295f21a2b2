/*
 * Goes through the power supplies in name order and gives the first temperature that a battery
 * reports, without converting it.
 */
#include "core/Platform/BatteryTemperatureReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/DeviceFolderListing.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace orvantis
{

std::optional<std::int64_t> readBatteryTemperatureTenths(const std::filesystem::path& root)
{
    const auto folder = linux_text::underRoot(root, "/sys/class/power_supply");
    for (const auto& name : linux_text::deviceFolderEntries(folder)) {
        const auto supply = folder / name;
        const auto type = linux_text::readFile(supply / "type");
        if (!type || plain_text::trimmed(*type) != "Battery")
            continue;
        // A battery without a readable temp does not end the search: if BAT0 has none, a BAT1 is
        // asked next.
        if (const auto tenths = linux_text::readSigned(supply / "temp"))
            return tenths;
    }
    return std::nullopt;
}

}
