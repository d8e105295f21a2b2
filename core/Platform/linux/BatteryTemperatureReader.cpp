#include "core/Platform/BatteryTemperatureReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace orvantis
{

std::optional<std::int64_t> readBatteryTemperatureTenths(const std::filesystem::path& root)
{
    std::error_code error;
    std::vector<std::filesystem::path> supplies;
    for (const auto& entry :
        std::filesystem::directory_iterator(linux_text::underRoot(root, "/sys/class/power_supply"), error))
        supplies.push_back(entry.path());
    std::ranges::sort(supplies);
    for (const auto& supply : supplies) {
        const auto type = linux_text::readFile(supply / "type");
        if (!type || plain_text::trimmed(*type) != "Battery")
            continue;
        if (const auto tenths = linux_text::readSigned(supply / "temp"))
            return tenths;
    }
    return std::nullopt;
}

}
