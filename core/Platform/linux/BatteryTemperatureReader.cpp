#include "core/Platform/BatteryTemperatureReader.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace orvantis
{
namespace
{

std::string trimmedFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}

std::optional<std::int64_t> readBatteryTemperatureTenths(const std::filesystem::path& root)
{
    std::error_code error;
    std::vector<std::filesystem::path> supplies;
    for (const auto& entry : std::filesystem::directory_iterator(root / "sys/class/power_supply", error))
        supplies.push_back(entry.path());
    std::ranges::sort(supplies);
    for (const auto& supply : supplies) {
        if (trimmedFile(supply / "type") != "Battery")
            continue;
        const std::string text = trimmedFile(supply / "temp");
        std::int64_t tenths = 0;
        const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), tenths);
        if (!text.empty() && failure == std::errc() && end == text.data() + text.size())
            return tenths;
    }
    return std::nullopt;
}

}
