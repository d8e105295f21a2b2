/*
 * Offers two independent sources of graphics card readings: the output lines of a child process,
 * returned unparsed, and a DRM lookup below the root folder. The command takes no account of the
 * root.
 */
#include "core/Platform/linux/LinuxGpuReader.hpp"

#include "core/Platform/linux/CapturedCommand.hpp"
#include "core/Platform/linux/DrmGpuReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <utility>

namespace orvantis
{

namespace
{

// nvidia-smi answers in well under a second; a wedged driver must not stall the sampler.
constexpr std::chrono::milliseconds nvidiaSmiDeadline { 2000 };

}

// The lookup result is kept for the life of the object, so a tool installed later goes unnoticed.
LinuxGpuReader::LinuxGpuReader(std::filesystem::path root)
    : LinuxGpuReader(std::move(root), findExecutableInPath("nvidia-smi"))
{
}

LinuxGpuReader::LinuxGpuReader(std::filesystem::path root, std::optional<std::string> nvidiaSmi)
    : root_(std::move(root))
    , nvidiaSmi_(std::move(nvidiaSmi))
{
}

std::optional<std::vector<std::string>> LinuxGpuReader::readNvidiaSmi()
{
    if (!nvidiaSmi_) {
        return std::nullopt;
    }
    // Without header and units, each line holds one card's seven values in the order queried here;
    // a change of order changes what callers receive.
    const auto output
        = runCapturingOutput({ *nvidiaSmi_,
                                 "--query-gpu=name,utilization.gpu,utilization.memory,memory.used,"
                                 "memory.total,temperature.gpu,power.draw",
                                 "--format=csv,noheader,nounits" },
            nvidiaSmiDeadline);
    if (!output) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (const auto line : linux_text::splitLines(*output)) {
        lines.emplace_back(line);
    }
    return lines;
}

std::optional<DrmGpuCard> LinuxGpuReader::readDrmCard()
{
    return readDrmGpuCard(root_);
}

}
