#pragma once

#include "core/Platform/KernelIdentity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// One entry of /sys/class/power_supply; each value absent when its file is missing or not a number.
struct PowerSupplyFacts {
    std::string name; // the folder name
    std::optional<std::string> type; // "Battery", "Mains", "USB", …
    std::optional<std::string> scope; // "Device" for a peripheral's battery
    std::optional<std::string> status; // "Charging", "Discharging", "Full", "Not charging", …
    std::optional<std::int64_t> online;
    std::optional<std::int64_t> capacity; // percent
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> energyNow; // µWh
    std::optional<std::int64_t> energyFull;
    std::optional<std::int64_t> energyFullDesign;
    std::optional<std::int64_t> powerNow; // µW
    std::optional<std::int64_t> chargeNow; // µAh
    std::optional<std::int64_t> chargeFull;
    std::optional<std::int64_t> chargeFullDesign;
    std::optional<std::int64_t> currentNow; // µA
    std::optional<std::int64_t> timeToEmptySeconds; // time_to_empty_now
    std::optional<std::int64_t> timeToFullSeconds; // time_to_full_now

    bool operator==(const PowerSupplyFacts&) const = default;
};

// statvfs("/") and the label of the device mounted there.
struct RootVolumeFacts {
    std::uint64_t totalBytes = 0; // f_blocks × f_frsize
    std::uint64_t availableBytes = 0; // f_bavail × f_frsize: what an unprivileged user can still write
    std::optional<std::string> label;

    bool operator==(const RootVolumeFacts&) const = default;
};

// Raw readings the system profile is made from (the GPU comes from the shared DRM reader).
struct SystemIdentityFacts {
    std::optional<std::string> prettyHostName; // PRETTY_HOSTNAME of /etc/machine-info
    KernelIdentity kernel;
    std::optional<std::string> dmiProductName; // /sys/class/dmi/id/product_name
    std::optional<std::string> dmiProductVersion;
    std::optional<std::string> dmiProductFamily;
    std::optional<std::string> dmiBoardName;
    std::optional<std::string> deviceTreeModel; // /proc/device-tree/model
    std::optional<std::string> osPrettyName; // /etc/os-release (else /usr/lib/os-release)
    std::optional<std::string> osBuildID;
    std::optional<std::string> osVersionID;
    std::optional<std::uint64_t> pageSizeBytes; // sysconf, live machine only

    bool operator==(const SystemIdentityFacts&) const = default;
};

}
