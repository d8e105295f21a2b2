#pragma once

#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// How a Linux source maps to a record. The remote agent's parser and the local Linux readers share
// these rules, so this machine and a remote Linux host report alike.
namespace orvantis::linux_rules {

// The state letter of /proc/<pid>/stat: R running, T or t stopped, Z zombie, I idle, else sleeping.
ProcessStatus processStatusFromStateLetter(char state);

// The system thermal state from the hottest reading in °C: 92 critical, 80 serious, 68 fair.
ThermalState thermalStateForHottest(double celsius);

// Whether a /proc/diskstats device name is a whole disk (sda, vda, xvda, hda, nvme0n1, mmcblk0)
// rather than a partition, a loop, RAM or mapper device or an optical drive.
bool isWholeDisk(std::string_view deviceName);

// Whether a mounted file system of this type is listed as a volume: pseudo and memory file
// systems are left out, except when mounted at "/".
bool isListedVolume(std::string_view lowercaseType, std::string_view mountPath);

// The category of a temperature sensor from its label (zone type or chip name).
SensorCategory sensorCategoryForLabel(std::string_view label);

// A temperature as a sensor file gives it: values above 200 are milli-degrees. Only readings
// above -20 °C and below 150 °C are believable; others give nothing.
std::optional<double> believableCelsius(double reading);

// The figures of a DRM (amdgpu, i915) card as sysfs gives them; memory in bytes.
struct DrmGpuReadings {
    std::string modelName = "Linux GPU";
    double busyPercent = 0;
    std::uint64_t vramUsed = 0;
    std::uint64_t vramTotal = 0;
    std::uint64_t gttUsed = 0;
    std::uint64_t gttTotal = 0;
};

// The GPU snapshot of a DRM card: dedicated memory when the card has any, else the GTT aperture;
// the third utilisation figure is the memory fill.
GPUSnapshot gpuSnapshotFromDrm(const DrmGpuReadings& readings, Instant now);

}
