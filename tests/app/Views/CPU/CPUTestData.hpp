#pragma once

// Recordings for the CPU page's tests and gallery: the recorded machine (8 cores), the same widened to
// 64 and 256 cores (tests/fixtures/recorded-telemetry/widen.py), and the recorded samples on the
// hybrid fixtures' detected hardware.

#include "core/Platform/linux/LinuxHardwareReader.hpp"
#include "tests/support/RecordedTelemetry.hpp"
#include "tests/support/TestSupport.hpp"

#include <string>

namespace orvantis::test {

inline Recording coresRecording(int cores)
{
    if (cores == 8)
        return recordedTelemetry();
    return recordedTelemetry("wide-" + std::to_string(cores));
}

// The recorded samples with their cores re-numbered over the fixture's logical cores; the loads
// spread so the tiers' averages differ.
inline Recording hybridRecording(const std::string& fixture)
{
    Recording recording = recordedTelemetry();
    recording.hardware = HardwareInfo::detect(readHardwareFacts(fixturePath(fixture)), Instant{});
    const auto count = static_cast<int>(recording.hardware.logicalCores);
    for (TelemetryTickBundle& sample : recording.samples) {
        if (!sample.cpu)
            continue;
        std::vector<CoreCPUSample> cores;
        double user = 0;
        double system = 0;
        for (int i = 0; i < count; ++i) {
            const double coreUser = 6.0 * ((i * 7) % 13) + 2;
            const double coreSystem = (i % 4) * 3.5;
            cores.push_back({i, coreUser, coreSystem, 100 - coreUser - coreSystem});
            user += coreUser / count;
            system += coreSystem / count;
        }
        // The machine's figures are the cores' mean, as the sampler gives them.
        sample.cpu->cores = std::move(cores);
        sample.cpu->userPercent = user;
        sample.cpu->systemPercent = system;
        sample.cpu->totalPercent = user + system;
        sample.cpu->idlePercent = 100 - user - system;
    }
    return recording;
}

}
