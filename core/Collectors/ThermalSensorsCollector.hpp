#pragma once

#include "core/Models/Instant.hpp"
#include "core/Models/TelemetryModels.hpp"

#include "OrvantisSMC.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace orvantis
{

// Temperatures, fans, the battery and SSD readings and the thermal state, read afresh at every call.
class ThermalSensorsCollector
{
public:
    ThermalSensorsCollector() = delete;

    // Reads the sensor tree below root ("/" for this machine). cachedSSDTemperature is the SSD's
    // temperature as last read from its health log.
    static ThermalSnapshot sample(
        std::optional<double> cachedSSDTemperature, const std::filesystem::path& root = "/");

    // The snapshot from raw bridge records, the battery gauge's value and the cached SSD value.
    static ThermalSnapshot fromReadings(std::span<const OrvantisSMCSensor> sensors,
        std::span<const OrvantisSMCFan> fans, std::optional<double> batteryCelsius,
        std::optional<double> cachedSSDTemperature, Instant now);

    // Category and label of a sensor key, by its first two characters.
    static std::pair<SensorCategory, std::string> classifySMCKey(std::string_view key);

    // The battery gauge in degrees Celsius, when it is plausible (10 to 75).
    static std::optional<double> readBatteryTemperatureCelsius(const std::filesystem::path& root = "/");

    // The state from the hottest CPU reading, else the GPU temperature, else nominal; local and
    // remote Linux hosts share these thresholds.
    static ThermalState thermalStateFor(std::optional<double> hottestCPU, std::optional<double> gpuCelsius);
};

}
