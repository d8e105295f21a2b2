#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace orvantis
{

// The battery gauge's raw temperature in tenths of a degree Celsius: the first power supply of type
// "Battery" (by name) with a readable temperature, below root. Nothing when there is none.
std::optional<std::int64_t> readBatteryTemperatureTenths(const std::filesystem::path& root = "/");

}
