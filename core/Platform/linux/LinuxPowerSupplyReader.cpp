#include "core/Platform/linux/LinuxPowerSupplyReader.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;

std::optional<std::string> readWord(const fs::path& path)
{
    const auto text = linux_text::readFile(path);
    if (!text) {
        return std::nullopt;
    }
    const auto word = linux_text::trim(*text);
    return word.empty() ? std::nullopt : std::optional<std::string>(word);
}

std::optional<std::int64_t> readNumber(const fs::path& path)
{
    const auto text = linux_text::readFile(path);
    return text ? linux_text::parseSigned(*text) : std::nullopt;
}

}

std::vector<PowerSupplyFacts> readPowerSupplies(const fs::path& root)
{
    std::vector<fs::path> folders;
    std::error_code error;
    for (const auto& entry :
        fs::directory_iterator(linux_text::underRoot(root, "/sys/class/power_supply"), error)) {
        folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    std::vector<PowerSupplyFacts> supplies;
    for (const auto& folder : folders) {
        PowerSupplyFacts supply;
        supply.name = folder.filename().string();
        supply.type = readWord(folder / "type");
        supply.scope = readWord(folder / "scope");
        supply.status = readWord(folder / "status");
        supply.online = readNumber(folder / "online");
        supply.capacity = readNumber(folder / "capacity");
        supply.cycleCount = readNumber(folder / "cycle_count");
        supply.energyNow = readNumber(folder / "energy_now");
        supply.energyFull = readNumber(folder / "energy_full");
        supply.energyFullDesign = readNumber(folder / "energy_full_design");
        supply.powerNow = readNumber(folder / "power_now");
        supply.chargeNow = readNumber(folder / "charge_now");
        supply.chargeFull = readNumber(folder / "charge_full");
        supply.chargeFullDesign = readNumber(folder / "charge_full_design");
        supply.currentNow = readNumber(folder / "current_now");
        supply.timeToEmptySeconds = readNumber(folder / "time_to_empty_now");
        supply.timeToFullSeconds = readNumber(folder / "time_to_full_now");
        supplies.push_back(std::move(supply));
    }
    return supplies;
}

}
