/*
 * Derives a description of this machine from raw readings of its identity, graphics card, root
 * volume and power supplies. The collect() without arguments takes the readings from the live
 * system and passes them to the overload that does the derivation, which can equally be fed
 * recorded ones. Each fact has a chain of fallbacks, and missing readings become defaults or
 * absent values instead of errors. The battery needs the most work, because drivers report either
 * energy or charge and the two units must not be mixed.
 */
#include "core/Models/SystemProfile.hpp"

#include "core/Platform/DrmGpuCard.hpp"
#include "core/Platform/SystemProfileFacts.hpp"
#include "core/Platform/linux/DrmGpuReader.hpp"
#include "core/Platform/linux/LinuxPowerSupplyReader.hpp"
#include "core/Platform/linux/LinuxRootVolumeReader.hpp"
#include "core/Platform/linux/LinuxSystemIdentityReader.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <utility>

namespace orvantis
{

namespace
{

// Texts firmware writers leave in DMI fields they did not fill.
bool isPlaceholder(const std::string& text)
{
    // Entries must be lower case, since the text is lowered before the search. Only whole texts
    // match: "1.0" is a placeholder, "1.01" is not.
    static constexpr std::array<std::string_view, 15> placeholders { "to be filled by o.e.m.",
        "default string", "system version", "system product name", "not specified", "not applicable", "none",
        "n/a", "0", "1.0", "x.x", "invalid", "type1productconfigid", "oem", "unknown" };
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(placeholders.begin(), placeholders.end(), lower) != placeholders.end();
}

std::optional<std::string> unlessPlaceholder(const std::optional<std::string>& text)
{
    return text && !isPlaceholder(*text) ? text : std::nullopt;
}

// Rounds halves away from zero, then limits to the range.
std::int64_t roundedPercent(double value, std::int64_t low, std::int64_t high)
{
    // NaN and infinities give the lower bound.
    if (!std::isfinite(value)) {
        return low;
    }
    // The inner clamp comes before the conversion because casting a double too large for the
    // integer is undefined. With a range of 0 to 100, 84.5 gives 85 and 250 gives 100.
    return std::clamp(static_cast<std::int64_t>(std::round(std::clamp(value, -1e9, 1e9))), low, high);
}

// Turns zero and negative readings into no value, which also makes the result fit to divide by.
std::optional<std::int64_t> positive(std::optional<std::int64_t> value)
{
    return value && *value > 0 ? value : std::nullopt;
}

// Present charge against full: energy (µWh) when the driver gives it, else charge (µAh).
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> levelAndFull(
    const PowerSupplyFacts& battery)
{
    // Both halves come from the same unit, so their ratio is meaningful. The charge pair may lack
    // either half; the caller checks both.
    if (battery.energyNow && battery.energyFull) {
        return { battery.energyNow, battery.energyFull };
    }
    return { battery.chargeNow, battery.chargeFull };
}

// Minutes until full or empty: the driver's own estimate, else the present draw against what is left.
std::optional<std::int64_t> minutesRemaining(const PowerSupplyFacts& battery, bool charging)
{
    const auto seconds = charging ? battery.timeToFullSeconds : battery.timeToEmptySeconds;
    if (seconds && *seconds > 0) {
        // A positive driver estimate is final: 5400 seconds gives 90 minutes, and 45 seconds gives
        // no value without trying the calculation below.
        return *seconds / 60 >= 1 ? std::optional<std::int64_t>(*seconds / 60) : std::nullopt;
    }
    // Energy is used only when level, full and draw are all present; otherwise all three come from
    // the charge readings, so units never mix.
    const bool byEnergy = battery.energyNow && battery.energyFull && battery.powerNow;
    const auto now = byEnergy ? battery.energyNow : battery.chargeNow;
    const auto full = byEnergy ? battery.energyFull : battery.chargeFull;
    const auto rate = byEnergy ? battery.powerNow : battery.currentNow;
    // A draw of 0 would divide by zero and says nothing about the time left.
    if (!now || !full || !rate || *rate == 0) {
        return std::nullopt;
    }
    // Some drivers sign the draw by direction.
    const double perHour = std::fabs(static_cast<double>(*rate));
    // Charging counts the gap up to full, discharging what is still held.
    const double left = charging ? static_cast<double>(*full - *now) : static_cast<double>(*now);
    // With 30,000,000 µWh left and a draw of 12,000,000 µW this is 2.5 hours, so 150 minutes.
    const double minutes = std::floor(left / perHour * 60.0);
    // Drops results under a minute, including the negative ones from a level above full while
    // charging. The upper limit rules out absurd times from a tiny draw and keeps the cast in
    // range.
    if (!(minutes >= 1) || minutes > 1e9) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(minutes);
}

}

GPUInfo::GPUInfo(std::string name, std::optional<std::int64_t> coreCount, bool hasUnifiedMemory,
    std::uint64_t recommendedMaxWorkingSetBytes, bool supportsRayTracing)
    : name(std::move(name))
    , coreCount(coreCount)
    , hasUnifiedMemory(hasUnifiedMemory)
    , recommendedMaxWorkingSetBytes(recommendedMaxWorkingSetBytes)
    , supportsRayTracing(supportsRayTracing)
{
}

// Stores the figures as given, without checking that used and available add up to the total.
StorageVolumeInfo::StorageVolumeInfo(
    std::string name, std::uint64_t totalBytes, std::uint64_t availableBytes, std::uint64_t usedBytes)
    : name(std::move(name))
    , totalBytes(totalBytes)
    , availableBytes(availableBytes)
    , usedBytes(usedBytes)
{
}

// A volume of size 0 counts as 0 percent used, which avoids the division. 250 used of 1000 gives
// 25, and used above total is held at 100.
double StorageVolumeInfo::usedPercent() const
{
    if (totalBytes == 0) {
        return 0;
    }
    return std::clamp(static_cast<double>(usedBytes) / static_cast<double>(totalBytes) * 100.0, 0.0, 100.0);
}

BatteryInfo::BatteryInfo(std::int64_t percent, bool isCharging, bool isPluggedIn,
    std::optional<std::int64_t> cycleCount, std::optional<std::int64_t> healthPercent,
    std::optional<std::int64_t> timeRemainingMinutes)
    : percent(percent)
    , isCharging(isCharging)
    , isPluggedIn(isPluggedIn)
    , cycleCount(cycleCount)
    , healthPercent(healthPercent)
    , timeRemainingMinutes(timeRemainingMinutes)
{
}

SystemProfile::SystemProfile(std::string computerName, std::string modelIdentifier,
    std::optional<std::string> productName, std::optional<std::string> targetType, std::string osVersion,
    std::string osBuild, std::string kernelVersion, std::uint64_t pageSizeBytes, std::optional<GPUInfo> gpu,
    std::optional<StorageVolumeInfo> storage, std::optional<BatteryInfo> battery)
    : computerName(std::move(computerName))
    , modelIdentifier(std::move(modelIdentifier))
    , productName(std::move(productName))
    , targetType(std::move(targetType))
    , osVersion(std::move(osVersion))
    , osBuild(std::move(osBuild))
    , kernelVersion(std::move(kernelVersion))
    , pageSizeBytes(pageSizeBytes)
    , gpu(std::move(gpu))
    , storage(std::move(storage))
    , battery(std::move(battery))
{
}

std::optional<StorageVolumeInfo> SystemProfile::collectStorageInfo(
    const std::optional<RootVolumeFacts>& rootVolume)
{
    if (!rootVolume) {
        return std::nullopt;
    }
    const std::uint64_t total = rootVolume->totalBytes;
    const std::uint64_t available = rootVolume->availableBytes;
    // The subtraction is unsigned, so available above total would wrap to a huge number; it gives
    // 0 used instead. A total of 500 with 200 available gives 300 used.
    return StorageVolumeInfo(
        rootVolume->label.value_or("Root (/)"), total, available, total < available ? 0 : total - available);
}

std::optional<BatteryInfo> SystemProfile::collectBatteryInfo(
    const std::vector<PowerSupplyFacts>& powerSupplies)
{
    // Takes the first system battery and reports no others. On Linux the scope "Device" marks a
    // supply that powers a peripheral, such as a wireless mouse, not the machine.
    const auto battery = std::find_if(powerSupplies.begin(), powerSupplies.end(),
        [](const PowerSupplyFacts& supply) { return supply.type == "Battery" && supply.scope != "Device"; });
    if (battery == powerSupplies.end()) {
        return std::nullopt;
    }
    // These defaults stand when the driver gives neither a percentage nor a full pair of readings,
    // and lead to 0 percent.
    std::int64_t current = 0;
    std::int64_t maximum = 100;
    // The driver's own percentage wins and is divided by the default 100, so 80 stays 80.
    // Otherwise a level of 45,000,000 against 60,000,000 gives 75.
    if (battery->capacity) {
        current = *battery->capacity;
    } else if (const auto [level, full] = levelAndFull(*battery); level && full) {
        current = *level;
        // Keeps the divisor at 1 or more when the driver reports a full level of 0.
        maximum = std::max<std::int64_t>(*full, 1);
    }
    const auto percent
        = roundedPercent(static_cast<double>(current) / static_cast<double>(maximum) * 100.0, 0, 100);
    const bool charging = battery->status == "Charging";
    // Any supply in the list can count, not just the battery found above. The prefix test also
    // accepts USB types with a suffix.
    const bool pluggedIn
        = std::any_of(powerSupplies.begin(), powerSupplies.end(), [](const PowerSupplyFacts& s) {
              return (s.type == "Mains" || (s.type && s.type->starts_with("USB"))) && s.online == 1;
          });
    std::optional<std::int64_t> remaining;
    // Plugged in but not charging, such as full or held at a limit, has no end to count towards,
    // so no time is given.
    if (charging || !pluggedIn) {
        remaining = minutesRemaining(*battery, charging);
    }
    // Drivers that do not count cycles report 0.
    const auto cycles = positive(battery->cycleCount);
    std::optional<std::int64_t> health;
    // Health picks its unit on its own, as it compares full with design capacity and not with the
    // present level.
    const bool byEnergy = battery->energyFull && positive(battery->energyFullDesign);
    const auto full = byEnergy ? battery->energyFull : battery->chargeFull;
    const auto design = positive(byEnergy ? battery->energyFullDesign : battery->chargeFullDesign);
    if (full && design) {
        // A full capacity of 42 against a design of 50 gives 84. A battery holding more than its
        // design reads 100, and a worn-out one never drops below 1.
        health = roundedPercent(static_cast<double>(*full) / static_cast<double>(*design) * 100.0, 1, 100);
    }
    return BatteryInfo(percent, charging, pluggedIn, cycles, health, remaining);
}

SystemProfile SystemProfile::collect(const SystemIdentityFacts& identity,
    const std::optional<DrmGpuCard>& gpuCard, const std::optional<RootVolumeFacts>& rootVolume,
    const std::vector<PowerSupplyFacts>& powerSupplies, const std::optional<std::string>& drmVendorName)
{
    const auto& kernel = identity.kernel;
    std::string computerName = identity.prettyHostName.value_or(kernel.nodeName.value_or(""));
    std::string model = identity.dmiProductName.value_or(identity.deviceTreeModel.value_or(fallbackModelIdentifier));
    // The DMI version is preferred as product name, and the family is tried only when the version
    // is absent or a placeholder. If both fail, the profile has no product name.
    auto productName = unlessPlaceholder(identity.dmiProductVersion);
    if (!productName) {
        productName = unlessPlaceholder(identity.dmiProductFamily);
    }
    std::string kernelVersion = kernel.sysname.value_or("Darwin");
    if (kernel.release) {
        kernelVersion += " " + *kernel.release;
    }
    // Needs the finished kernelVersion, which stands in when the system gives no name, so this has
    // to follow the lines that build it.
    std::string osVersion = identity.osPrettyName.value_or(kernelVersion);
    std::string osBuild = identity.osBuildID.value_or(identity.osVersionID.value_or("—"));
    std::optional<GPUInfo> gpu;
    if (gpuCard) {
        // What DRM tells: a name and nothing about cores, unified memory or ray tracing.
        // Named as the GPU sampler names it, so the page header and the profile agree.
        const bool named = gpuCard->vendorName && !gpuCard->vendorName->empty();
        gpu = GPUInfo(named ? *gpuCard->vendorName : "Linux GPU", std::nullopt, false, 0, false);
    } else if (drmVendorName && !drmVendorName->empty()) {
        gpu = GPUInfo(*drmVendorName, std::nullopt, false, 0, false);
    }
    // The board name from DMI becomes targetType, unfiltered by the placeholder check.
    return SystemProfile(std::move(computerName), std::move(model), std::move(productName),
        identity.dmiBoardName, std::move(osVersion), std::move(osBuild), std::move(kernelVersion),
        identity.pageSizeBytes.value_or(16384), std::move(gpu), collectStorageInfo(rootVolume),
        collectBatteryInfo(powerSupplies));
}

std::string SystemProfile::localizedModelIdentifier(ResolvedLanguage language) const
{
    // Translates only for display, so the stored model stays the same in every language. The
    // comparison is by text, so a machine that reports exactly "Computer" is translated too.
    return language == ResolvedLanguage::pl && modelIdentifier == fallbackModelIdentifier ? "Komputer" : modelIdentifier;
}

SystemProfile SystemProfile::collect()
{
    // C++ does not fix the order in which these arguments are evaluated, so no reader may rely on
    // another having run first.
    return collect(readSystemIdentity("/"), readDrmGpuCard("/"), readRootVolume("/"), readPowerSupplies("/"),
        readDrmVendorGpuName("/"));
}

}
