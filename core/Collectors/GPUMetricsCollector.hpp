#pragma once

#include "core/Models/TelemetryModels.hpp"
#include "core/Platform/GpuReader.hpp"

#include <memory>
#include <optional>

namespace orvantis
{

// GPU activity: nvidia-smi when it reports a GPU, else the DRM card with statistics. A machine
// with neither has no GPU sample. The core count is never known here.
class GPUMetricsCollector
{
public:
    // Reads this machine (nvidia-smi looked up once, DRM sysfs).
    GPUMetricsCollector();
    explicit GPUMetricsCollector(std::shared_ptr<GpuReader> reader);

    std::optional<GPUSnapshot> sample();

private:
    std::shared_ptr<GpuReader> reader_;
};

}
