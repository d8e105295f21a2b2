#include "core/Remote/LinuxSourceRules.hpp"

#include "core/Remote/AgentText.hpp"

#include <algorithm>
#include <array>

namespace orvantis::linux_rules {
namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts)
{
    return std::ranges::any_of(parts, [text](std::string_view part) { return agent_text::containsText(text, part); });
}

}

ProcessStatus processStatusFromStateLetter(char state)
{
    switch (state) {
    case 'R':
        return ProcessStatus::running;
    case 'T':
    case 't':
        return ProcessStatus::stopped;
    case 'Z':
        return ProcessStatus::zombie;
    case 'I':
        return ProcessStatus::idle;
    default:
        return ProcessStatus::sleeping;
    }
}

ThermalState thermalStateForHottest(double celsius)
{
    if (celsius >= 92) {
        return ThermalState::critical;
    }
    if (celsius >= 80) {
        return ThermalState::serious;
    }
    if (celsius >= 68) {
        return ThermalState::fair;
    }
    return ThermalState::nominal;
}

bool isWholeDisk(std::string_view name)
{
    for (std::string_view skipped : { "loop", "ram", "zram", "dm-", "sr" }) {
        if (startsWith(name, skipped)) {
            return false;
        }
    }
    for (std::string_view prefix : { "nvme", "mmcblk" }) {
        if (startsWith(name, prefix)) {
            return name.substr(prefix.size()).find('p') == std::string_view::npos;
        }
    }
    for (std::string_view prefix : { "sd", "vd", "xvd", "hd" }) {
        if (startsWith(name, prefix)) {
            return !(name.back() >= '0' && name.back() <= '9');
        }
    }
    return false;
}

bool isListedVolume(std::string_view lowercaseType, std::string_view mountPath)
{
    static constexpr std::array<std::string_view, 8> hiddenTypes { "tmpfs", "devtmpfs", "squashfs", "proc", "sysfs",
        "cgroup", "cgroup2", "devpts" };
    return mountPath == "/" || std::ranges::find(hiddenTypes, lowercaseType) == hiddenTypes.end();
}

SensorCategory sensorCategoryForLabel(std::string_view label)
{
    const std::string lower = agent_text::lowercasedAscii(label);
    if (containsAny(lower, { "cpu", "pkg", "x86_pkg", "core", "k10temp" })) {
        return SensorCategory::cpu;
    }
    if (containsAny(lower, { "gpu", "nvidia", "amdgpu" })) {
        return SensorCategory::gpu;
    }
    if (containsAny(lower, { "nvme", "ssd", "drive" })) {
        return SensorCategory::ssd;
    }
    if (containsAny(lower, { "bat" })) {
        return SensorCategory::battery;
    }
    return SensorCategory::soc;
}

std::optional<double> believableCelsius(double reading)
{
    const double celsius = reading > 200 ? reading / 1000 : reading;
    if (celsius > -20 && celsius < 150) {
        return celsius;
    }
    return std::nullopt;
}

GPUSnapshot gpuSnapshotFromDrm(const DrmGpuReadings& readings, Instant now)
{
    const std::uint64_t total = readings.vramTotal > 0 ? readings.vramTotal : readings.gttTotal;
    std::uint64_t used = readings.gttUsed;
    if (readings.vramUsed > 0) {
        used = readings.vramUsed;
    } else if (readings.vramTotal > 0) {
        used = 0;
    }
    GPUSnapshot gpu;
    gpu.timestamp = now;
    gpu.modelName = readings.modelName;
    gpu.deviceUtilizationPercent = readings.busyPercent;
    gpu.rendererUtilizationPercent = readings.busyPercent;
    gpu.tilerUtilizationPercent
        = total > 0 ? std::min(static_cast<double>(used) / static_cast<double>(total) * 100, 100.0) : 0;
    gpu.inUseMemoryBytes = used;
    gpu.allocatedMemoryBytes = used;
    gpu.recommendedMaxMemoryBytes = total;
    return gpu;
}

}
