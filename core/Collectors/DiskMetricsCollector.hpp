#pragma once

#include "core/Models/TelemetryModels.hpp"
#include "core/Platform/DiskStatsReader.hpp"
#include "core/Platform/VolumeReader.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct OrvantisNVMeSMART;

namespace orvantis
{

// Disk throughput of the whole disks (stateful), and the volume list and NVMe health (stateless).
class DiskMetricsCollector
{
public:
    // Reads this machine's /proc/diskstats.
    DiskMetricsCollector();
    explicit DiskMetricsCollector(std::shared_ptr<DiskStatsReader> reader);

    // The first call after construction gives zero rates.
    DiskIOSnapshot sampleIO();

    static std::vector<VolumeInfo> collectVolumes();
    static std::vector<VolumeInfo> collectVolumes(VolumeReader& reader);

    static std::optional<NVMeSMARTInfo> collectNVMeSMART();
    // The health record as the bridge filled it; absent unless it is valid.
    static std::optional<NVMeSMARTInfo> nvmeSMARTInfo(const OrvantisNVMeSMART& record);

private:
    struct Totals {
        std::uint64_t bytesRead = 0;
        std::uint64_t bytesWritten = 0;
        std::uint64_t opsRead = 0;
        std::uint64_t opsWritten = 0;
        std::uint64_t timestampNanos = 0;
    };

    std::shared_ptr<DiskStatsReader> reader_;
    std::optional<Totals> previous_;
    std::uint64_t sessionReadBytes_ = 0;
    std::uint64_t sessionWriteBytes_ = 0;
};

}
