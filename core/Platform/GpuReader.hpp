#pragma once

#include "core/Platform/DrmGpuCard.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvantis
{

// The reads the GPU sampler needs.
class GpuReader
{
public:
    virtual ~GpuReader() = default;
    // Output lines of nvidia-smi's CSV query (name, GPU %, memory-controller %, used MiB,
    // total MiB, temperature, power); absent when the tool is not installed or did not answer.
    virtual std::optional<std::vector<std::string>> readNvidiaSmi() = 0;
    // The DRM card that counts as the GPU; absent when none does.
    virtual std::optional<DrmGpuCard> readDrmCard() = 0;
};

}
