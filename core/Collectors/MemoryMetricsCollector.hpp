#pragma once

#include "core/Models/TelemetryModels.hpp"
#include "core/Platform/MemoryReader.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace orvantis
{

// The kernel's pressure level when it gives 1 (normal), 2 (warning) or 4 (critical); any other
// or no level falls to the ratio of used to total memory (> 0.88 critical, > 0.72 warning).
MemoryPressureLevel readMemoryPressure(
    std::optional<int> kernelLevel, std::uint64_t usedBytes, std::uint64_t totalBytes);

// Linux has no kernel level: a memory stall stands in for it. 4 when "full avg10" >= 10,
// 2 when "some avg10" >= 10, otherwise none, so the ratio rule decides.
std::optional<int> kernelPressureLevel(const std::optional<MemoryStall>& stall);

// Memory composition, swap, paging and pressure. Keeps only the previous paging totals.
class MemoryMetricsCollector
{
public:
    // Reads this machine's /proc and /sys.
    explicit MemoryMetricsCollector(std::uint64_t totalMemoryBytes);
    MemoryMetricsCollector(std::uint64_t totalMemoryBytes, std::shared_ptr<MemoryReader> reader);

    MemorySnapshot sample();

private:
    std::shared_ptr<MemoryReader> reader_;
    std::uint64_t totalMemoryBytes_;
    std::optional<std::uint64_t> previousPageins_;
    std::optional<std::uint64_t> previousPageouts_;
};

}
