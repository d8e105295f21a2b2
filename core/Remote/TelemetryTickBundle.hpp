#pragma once

#include "core/Models/ProcessInfoModel.hpp"
#include "core/Models/TelemetryModels.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvantis {

// One sample of one host. An absent part was not sampled this time (the consumer keeps what it
// showed); an empty list was sampled and is empty.
struct TelemetryTickBundle {
    std::optional<CPUSnapshot> cpu;
    std::optional<MemorySnapshot> memory;
    std::optional<GPUSnapshot> gpu;
    std::optional<DiskIOSnapshot> disk;
    std::optional<std::vector<VolumeInfo>> volumes;
    std::optional<NVMeSMARTInfo> smart;
    std::optional<NetworkSnapshot> network;
    std::optional<std::vector<ListeningPortEntry>> ports;
    std::optional<ThermalSnapshot> thermal;
    std::optional<std::vector<ProcessEntry>> processes;
    std::optional<std::int64_t> totalThreads;
    std::optional<std::int64_t> guiAppCount;
    std::optional<std::int64_t> latencyMs;

    bool operator==(const TelemetryTickBundle&) const = default;
};

}
