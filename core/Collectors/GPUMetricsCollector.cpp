/*
 * Tries the GPU sources in order of preference at each call and keeps no reading between calls, so
 * a source that fails once is tried again next time.
 */
#include "core/Collectors/GPUMetricsCollector.hpp"

#include "core/Collectors/LinuxGpuRules.hpp"
#include "core/Platform/linux/LinuxGpuReader.hpp"

#include <chrono>
#include <utility>

namespace orvantis
{

GPUMetricsCollector::GPUMetricsCollector()
    : GPUMetricsCollector(std::make_shared<LinuxGpuReader>())
{
}

GPUMetricsCollector::GPUMetricsCollector(std::shared_ptr<GpuReader> reader)
    : reader_(std::move(reader))
{
}

std::optional<GPUSnapshot> GPUMetricsCollector::sample()
{
    const auto now = std::chrono::system_clock::now();
    if (const auto lines = reader_->readNvidiaSmi()) {
        // Output that holds no usable GPU line falls through to the DRM card.
        if (auto reading = gpuFromNvidiaSmi(*lines, now)) {
            return reading->snapshot;
        }
    }
    if (const auto card = reader_->readDrmCard()) {
        return gpuFromDrmCard(*card, now).snapshot;
    }
    return std::nullopt;
}

}
