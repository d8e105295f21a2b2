#pragma once

#include "core/Models/Instant.hpp"
#include "core/Models/TelemetryModels.hpp"
#include "core/Platform/DrmGpuCard.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// How a Linux GPU source becomes a GPUSnapshot. This machine and a remote Linux host use the
// same rules, so both show the same figures for the same card.
struct LinuxGpuReading {
    GPUSnapshot snapshot;
    std::optional<double> temperatureCelsius;

    bool operator==(const LinuxGpuReading&) const = default;
};

// nvidia-smi CSV lines: the first non-blank line decides; fewer than five fields is no GPU.
std::optional<LinuxGpuReading> gpuFromNvidiaSmi(const std::vector<std::string>& lines, Instant now);

// A DRM card: busy percent for the device and renderer, memory fill for the third figure,
// VRAM (GTT when there is no VRAM) for the memory figures.
LinuxGpuReading gpuFromDrmCard(const DrmGpuCard& card, Instant now);

}
