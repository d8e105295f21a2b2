#pragma once

#include "core/Models/TelemetryModels.hpp"
#include "core/Platform/CpuReader.hpp"

#include <memory>
#include <vector>

namespace orvantis
{

// Per-core and whole-machine CPU load between two readings, plus the load averages.
// Called by one sampling task at a time; keeps only the previous tick readings.
class SystemMetricsCollector
{
public:
    // Reads this machine's /proc.
    SystemMetricsCollector();
    explicit SystemMetricsCollector(std::shared_ptr<CpuReader> reader);

    // Takes a reading so that the first sample measures from now.
    void prime();
    CPUSnapshot sample();

private:
    std::shared_ptr<CpuReader> reader_;
    std::vector<CpuTicks> previousTicks_;
};

}
