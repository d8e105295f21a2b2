#pragma once

// This machine's recording with the GPU of a recorded sysfs tree or nvidia-smi script, read through the
// real readers and the rules both this machine and the remote agent use; and saved hosts from recorded
// agent sessions.

#include "core/Collectors/LinuxGpuRules.hpp"
#include "core/Platform/linux/DrmGpuReader.hpp"
#include "core/Platform/linux/LinuxGpuReader.hpp"
#include "tests/support/RecordedTelemetry.hpp"
#include "tests/support/TestSupport.hpp"

#include <chrono>
#include <string>

namespace orvantis::test {

enum class RecordedGpu { amd, intel, nvidia, none };

inline const char* gpuRecordingName(RecordedGpu gpu)
{
    switch (gpu) {
    case RecordedGpu::amd:
        return "amd";
    case RecordedGpu::intel:
        return "intel";
    case RecordedGpu::nvidia:
        return "nvidia";
    case RecordedGpu::none:
        break;
    }
    return "none";
}

inline Recording recordingWithGpu(RecordedGpu gpu)
{
    Recording recording = recordedTelemetry();
    std::filesystem::path root = fixturePath("drm-laptop-i915");
    if (gpu == RecordedGpu::amd)
        root = fixturePath("drm-desktop-amdgpu");
    TemporaryFolder empty;
    if (gpu == RecordedGpu::none || gpu == RecordedGpu::nvidia)
        root = empty.path();
    std::optional<std::string> nvidiaSmi;
    if (gpu == RecordedGpu::nvidia)
        nvidiaSmi = fixturePath("nvidia-smi-scripts/tesla-t4").string();
    LinuxGpuReader reader(root, nvidiaSmi);
    const Instant now = std::chrono::system_clock::now();
    std::optional<LinuxGpuReading> reading;
    if (const auto lines = reader.readNvidiaSmi())
        reading = gpuFromNvidiaSmi(*lines, now);
    const std::optional<DrmGpuCard> card = reader.readDrmCard();
    if (!reading && card)
        reading = gpuFromDrmCard(*card, now);
    // The profile as this machine derives it: the card with statistics, else the vendor's name.
    recording.profile.gpu.reset();
    if (card)
        recording.profile.gpu = GPUInfo(card->vendorName.value_or("Linux GPU"), std::nullopt, false, 0, false);
    else if (const auto vendor = readDrmVendorGpuName(root))
        recording.profile.gpu = GPUInfo(*vendor, std::nullopt, false, 0, false);
    for (TelemetryTickBundle& sample : recording.samples) {
        sample.gpu = reading ? std::optional(reading->snapshot) : std::nullopt;
        if (!sample.thermal)
            sample.thermal = ThermalSnapshot{};
        sample.thermal->gpuAverageCelsius = reading ? reading->temperatureCelsius : std::nullopt;
    }
    return recording;
}

inline Recording nvidiaServerSession()
{
    return recordingFromAgentSession(fixturePath("agent-output-linux-nvidia-server/session.txt"));
}

inline Recording macHostSession() { return recordingFromAgentSession(fixturePath("agent-output-macos-host/session.txt")); }

}
