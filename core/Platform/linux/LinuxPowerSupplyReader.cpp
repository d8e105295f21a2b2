#include "core/Platform/linux/LinuxPowerSupplyReader.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;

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
        supply.type = linux_text::readWord(folder / "type");
        supply.scope = linux_text::readWord(folder / "scope");
        supply.status = linux_text::readWord(folder / "status");
        supply.online = linux_text::readSigned(folder / "online");
        supply.capacity = linux_text::readSigned(folder / "capacity");
        supply.cycleCount = linux_text::readSigned(folder / "cycle_count");
        supply.energyNow = linux_text::readSigned(folder / "energy_now");
        supply.energyFull = linux_text::readSigned(folder / "energy_full");
        supply.energyFullDesign = linux_text::readSigned(folder / "energy_full_design");
        supply.powerNow = linux_text::readSigned(folder / "power_now");
        supply.chargeNow = linux_text::readSigned(folder / "charge_now");
        supply.chargeFull = linux_text::readSigned(folder / "charge_full");
        supply.chargeFullDesign = linux_text::readSigned(folder / "charge_full_design");
        supply.currentNow = linux_text::readSigned(folder / "current_now");
        supply.timeToEmptySeconds = linux_text::readSigned(folder / "time_to_empty_now");
        supply.timeToFullSeconds = linux_text::readSigned(folder / "time_to_full_now");
        supplies.push_back(std::move(supply));
    }
    return supplies;
}

}
