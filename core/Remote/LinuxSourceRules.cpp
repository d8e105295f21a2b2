/*
 * Turns raw Linux readings into the program's own values: a state letter, a mount, a sensor label
 * or a temperature number goes in, and a status, a decision, a category or a plausible Celsius
 * value comes out. The functions share no changing state and can be called in any order.
 */
#include "core/Remote/LinuxSourceRules.hpp"

#include "core/Remote/AgentText.hpp"

#include <algorithm>
#include <array>

namespace orvantis::linux_rules
{
namespace
{

bool containsAny(std::string_view text, std::initializer_list<std::string_view> parts)
{
    return std::ranges::any_of(
        parts, [text](std::string_view part) { return agent_text::containsText(text, part); });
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

bool isListedVolume(std::string_view lowercaseType, std::string_view mountPath)
{
    static constexpr std::array<std::string_view, 8> hiddenTypes { "tmpfs", "devtmpfs", "squashfs", "proc",
        "sysfs", "cgroup", "cgroup2", "devpts" };
    return mountPath == "/" || std::ranges::find(hiddenTypes, lowercaseType) == hiddenTypes.end();
}

SensorCategory sensorCategoryForLabel(std::string_view label)
{
    const std::string lower = agent_text::lowercasedAscii(label);
    // The tests run from top to bottom and the first hit wins, so a label with both "core" and
    // "gpu" counts as cpu; soc takes what nothing matches.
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
    // 45000 becomes 45; 200 itself is not divided and then fails the range test below.
    const double celsius = reading > 200 ? reading / 1000 : reading;
    if (celsius > -20 && celsius < 150) {
        return celsius;
    }
    return std::nullopt;
}

}
