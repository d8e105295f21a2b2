#pragma once

#include "core/Platform/SystemProfileFacts.hpp"

#include <filesystem>
#include <vector>

namespace orvantis
{

// Every entry of <root>/sys/class/power_supply, in name order; empty when the folder is missing.
std::vector<PowerSupplyFacts> readPowerSupplies(const std::filesystem::path& root = "/");

}
