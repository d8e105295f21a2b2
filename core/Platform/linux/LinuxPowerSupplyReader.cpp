/*
 * Lists the device folders under sys/class/power_supply below the given root and fills one
 * PowerSupplyFacts for each, taking every field from a small attribute file in that folder. The
 * results keep the order of the listing. Nothing is interpreted or checked here, so a consumer
 * gets the kernel's own words and numbers.
 */
#include "core/Platform/linux/LinuxPowerSupplyReader.hpp"

#include "core/Platform/linux/DeviceFolderListing.hpp"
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
    // The absolute path goes through a helper because `root / "/sys/..."` would discard root: an
    // absolute right side replaces the left one.
    const auto supplyFolder = linux_text::underRoot(root, "/sys/class/power_supply");
    std::vector<PowerSupplyFacts> supplies;
    for (const auto& name : linux_text::deviceFolderEntries(supplyFolder)) {
        const auto folder = supplyFolder / name;
        PowerSupplyFacts supply;
        supply.name = name;
        supply.type = linux_text::readWord(folder / "type");
        supply.scope = linux_text::readWord(folder / "scope");
        supply.status = linux_text::readWord(folder / "status");
        // Sysfs counts energy in µWh, power in µW, charge in µAh and current in µA, and no scaling
        // is applied here.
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
