#pragma once

// Recordings for the system information page: this machine's recording with its thermal samples read
// by the real collector from a sensor tree, and a laptop with battery, GPU, fans and 24 sensors.

#include "core/Collectors/ThermalSensorsCollector.hpp"
#include "tests/support/RecordedTelemetry.hpp"
#include "tests/support/TestSupport.hpp"

#include <string>

namespace orvantis::test {

// A hwmon tree of `sensors` CPU inputs from 30 °C up in steps of 1.5 °C, and fans with the given
// current speeds (minimum 1000, maximum 5000).
inline void writeSensorTree(const TemporaryFolder& folder, int sensors, const std::vector<int>& fanSpeeds)
{
    folder.write("sys/class/hwmon/hwmon0/name", "coretemp\n");
    for (int i = 1; i <= sensors; ++i) {
        const std::string stem = "sys/class/hwmon/hwmon0/temp" + std::to_string(i);
        folder.write(stem + "_input", std::to_string(30000 + (i - 1) * 1500) + "\n");
        folder.write(stem + "_label", "Core " + std::to_string(i - 1) + "\n");
    }
    for (std::size_t i = 0; i < fanSpeeds.size(); ++i) {
        const std::string stem = "sys/class/hwmon/hwmon1/fan" + std::to_string(i + 1);
        folder.write("sys/class/hwmon/hwmon1/name", "thinkpad\n");
        folder.write(stem + "_input", std::to_string(fanSpeeds[i]) + "\n");
        folder.write(stem + "_min", "1000\n");
        folder.write(stem + "_max", "5000\n");
    }
}

// Every sample of the recording carries the snapshot (and no SMART record unless given).
inline Recording withThermal(Recording recording, const ThermalSnapshot& thermal,
                             std::optional<NVMeSMARTInfo> smart = std::nullopt)
{
    for (TelemetryTickBundle& sample : recording.samples) {
        sample.thermal = thermal;
        sample.smart = smart;
    }
    return recording;
}

// A laptop: this machine's samples with a battery, an integrated GPU, two fans and 24 sensors.
inline Recording laptopRecording()
{
    Recording recording = recordedTelemetry();
    recording.profile.computerName = "field-laptop";
    recording.profile.modelIdentifier = "21BRCTO1WW";
    recording.profile.productName = "ThinkPad X13 Gen 3";
    recording.profile.gpu = GPUInfo("AMD Radeon 680M", 12, false, 2ULL << 30, true);
    recording.profile.battery = BatteryInfo(76, false, true, 214, 93, std::nullopt);
    TemporaryFolder tree;
    writeSensorTree(tree, 30, {2400, 3900});
    return withThermal(std::move(recording), ThermalSensorsCollector::sample(std::nullopt, tree.path()));
}

}
