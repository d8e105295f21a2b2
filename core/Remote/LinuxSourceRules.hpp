#pragma once

#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <optional>
#include <string_view>

// How a Linux source maps to a record. The remote agent's parser and the local Linux readers share
// these rules, so this machine and a remote Linux host report alike. (The whole-disk filter, the
// thermal state and the GPU rules already shared live beside the collectors: WholeDiskFilter,
// ThermalSensorsCollector::thermalStateFor and LinuxGpuRules.)
namespace orvantis::linux_rules
{

// The state letter of /proc/<pid>/stat: R running, T or t stopped, Z zombie, I idle, else sleeping.
ProcessStatus processStatusFromStateLetter(char state);

// Whether a mounted file system of this type is listed as a volume: pseudo and memory file
// systems are left out, except when mounted at "/".
bool isListedVolume(std::string_view lowercaseType, std::string_view mountPath);

// The category of a temperature sensor from its label (zone type or chip name).
SensorCategory sensorCategoryForLabel(std::string_view label);

// A temperature as a sensor file gives it: values above 200 are milli-degrees. Only readings
// above -20 °C and below 150 °C are believable; others give nothing.
std::optional<double> believableCelsius(double reading);

}
