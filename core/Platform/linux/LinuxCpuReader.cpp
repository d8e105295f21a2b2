#include "core/Platform/linux/LinuxCpuReader.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <utility>

namespace orvantis
{

LinuxCpuReader::LinuxCpuReader(std::filesystem::path root)
    : root_(std::move(root))
    , stat_(linux_text::underRoot(root_, "/proc/stat"))
    , loadAverages_(linux_text::underRoot(root_, "/proc/loadavg"))
{
}

std::vector<CpuTicks> LinuxCpuReader::readTicks()
{
    const auto text = stat_.read();
    if (!text) {
        return {};
    }
    std::vector<std::pair<std::uint64_t, CpuTicks>> numbered;
    for (const auto line : linux_text::splitLines(*text)) {
        const auto pieces = linux_text::splitWhitespace(line);
        // The aggregate "cpu" line has no number; offline CPUs have no line at all.
        if (pieces.size() < 5 || !pieces[0].starts_with("cpu") || pieces[0].size() == 3) {
            continue;
        }
        const auto number = linux_text::parseUnsigned(pieces[0].substr(3));
        if (!number) {
            continue;
        }
        auto field = [&](std::size_t index) -> std::uint64_t {
            return index < pieces.size() ? linux_text::parseUnsigned(pieces[index]).value_or(0) : 0;
        };
        // user nice system idle iowait irq softirq steal; guest time is already inside user and nice.
        CpuTicks ticks;
        ticks.user = field(1);
        ticks.nice = field(2);
        ticks.system = field(3) + field(6) + field(7) + field(8);
        ticks.idle = field(4) + field(5);
        numbered.emplace_back(*number, ticks);
    }
    std::stable_sort(numbered.begin(), numbered.end(),
        [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<CpuTicks> result;
    result.reserve(numbered.size());
    for (const auto& entry : numbered) {
        result.push_back(entry.second);
    }
    return result;
}

// The same file glibc's getloadavg reads; reading it here lets recorded trees stand in for it.
std::optional<std::array<double, 3>> LinuxCpuReader::readLoadAverages()
{
    const auto text = loadAverages_.read();
    if (!text) {
        return std::nullopt;
    }
    const auto pieces = linux_text::splitWhitespace(*text);
    if (pieces.size() < 3) {
        return std::nullopt;
    }
    std::array<double, 3> averages {};
    for (std::size_t index = 0; index < 3; ++index) {
        const auto value = linux_text::parseDouble(pieces[index]);
        if (!value) {
            return std::nullopt;
        }
        averages[index] = *value;
    }
    return averages;
}

}
