/*
 * Turns cumulative CPU tick counters into percentages by comparing each reading with the one
 * before. sample() reads the ticks, computes every core, averages the cores and adds the load
 * averages. The stored reading is the only state carried between calls, so prime() or an earlier
 * sample() must come first for the percentages to mean anything.
 */
#include "core/Collectors/SystemMetricsCollector.hpp"

#include "core/Platform/linux/LinuxCpuReader.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvantis
{

namespace
{

// The counters are 64-bit here, so a smaller value means a reset, not a wrap: it counts as 0.
std::uint64_t advance(std::uint64_t previous, std::uint64_t current)
{
    return current >= previous ? current - previous : 0;
}

CoreCPUSample coreSample(int id, const CpuTicks* previous, const CpuTicks& current)
{
    CoreCPUSample core;
    core.id = id;
    if (previous == nullptr) {
        return core;
    }
    // Nice time counts as user time. Advances of 30 user, 10 nice, 10 system and 50 idle give 40,
    // 10 and 50 percent.
    const double user = static_cast<double>(advance(previous->user, current.user))
        + static_cast<double>(advance(previous->nice, current.nice));
    const double system = static_cast<double>(advance(previous->system, current.system));
    const double idle = static_cast<double>(advance(previous->idle, current.idle));
    const double total = user + system + idle;
    // Two equal readings advance by 0, and dividing by that would give NaN.
    if (total > 0) {
        core.userPercent = user / total * 100;
        core.systemPercent = system / total * 100;
        core.idlePercent = idle / total * 100;
    }
    return core;
}

}

SystemMetricsCollector::SystemMetricsCollector()
    : SystemMetricsCollector(std::make_shared<LinuxCpuReader>())
{
}

SystemMetricsCollector::SystemMetricsCollector(std::shared_ptr<CpuReader> reader)
    : reader_(std::move(reader))
{
}

void SystemMetricsCollector::prime()
{
    previousTicks_ = reader_->readTicks();
}

CPUSnapshot SystemMetricsCollector::sample()
{
    auto current = reader_->readTicks();
    CPUSnapshot snapshot;
    snapshot.cores.reserve(current.size());
    for (std::size_t index = 0; index < current.size(); ++index) {
        // Cores are matched by position; one with no earlier reading gets null and keeps its
        // default percentages.
        const CpuTicks* previous = index < previousTicks_.size() ? &previousTicks_[index] : nullptr;
        snapshot.cores.push_back(coreSample(static_cast<int>(index), previous, current[index]));
    }
    // Replaced only after the loop, which still points into the old reading.
    previousTicks_ = std::move(current);

    // Using 1 for an empty list avoids 0 divided by 0.
    const double count = snapshot.cores.empty() ? 1.0 : static_cast<double>(snapshot.cores.size());
    for (const auto& core : snapshot.cores) {
        snapshot.userPercent += core.userPercent;
        snapshot.systemPercent += core.systemPercent;
        snapshot.idlePercent += core.idlePercent;
    }
    snapshot.userPercent /= count;
    snapshot.systemPercent /= count;
    snapshot.idlePercent /= count;
    snapshot.totalPercent = std::clamp(snapshot.userPercent + snapshot.systemPercent, 0.0, 100.0);

    if (const auto averages = reader_->readLoadAverages()) {
        snapshot.loadAverageOne = (*averages)[0];
        snapshot.loadAverageFive = (*averages)[1];
        snapshot.loadAverageFifteen = (*averages)[2];
    }
    snapshot.timestamp = std::chrono::system_clock::now();
    return snapshot;
}

}
