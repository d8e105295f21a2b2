/*
 * Maps the raw figures of two GPU sources onto one snapshot layout. Text from nvidia-smi is split
 * into fields and converted leniently, while DRM figures arrive as optional numbers and get
 * fallbacks. Both functions depend on their arguments alone, and the caller supplies the time
 * stamp.
 */
#include "core/Collectors/LinuxGpuRules.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace orvantis
{

namespace
{

// A field that is not a number counts as 0, so one unreadable figure does not discard the whole
// GPU.
double numberOrZero(std::string_view text)
{
    return linux_text::parseDouble(text).value_or(0);
}

// MiB figures become whole bytes; a figure too large for 64 bits saturates, one that is not a
// number gives 0.
std::uint64_t mebibytesToBytes(double mebibytes)
{
    // Negative figures become 0, but NaN passes through this call and needs the check below. 2,048
    // MiB gives 2,147,483,648 bytes.
    const double bytes = std::max(mebibytes, 0.0) * 1048576.0;
    if (std::isnan(bytes)) {
        return 0;
    }
    // The bound is 2^64, as the largest 64-bit integer has no exact double. Converting a double at
    // or above it would be undefined behaviour.
    if (bytes >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(bytes);
}

// The fields are views into the line, which must outlive them.
std::vector<std::string_view> commaFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        auto end = line.find(',', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        const auto piece = line.substr(start, end - start);
        // Only a piece without any characters is dropped; one of blanks stays as an empty field.
        // "a, ,b" gives three fields and "a,,b" two.
        if (!piece.empty()) {
            fields.push_back(plain_text::trimmed(piece));
        }
        start = end + 1;
    }
    return fields;
}

}

std::optional<LinuxGpuReading> gpuFromNvidiaSmi(const std::vector<std::string>& lines, Instant now)
{
    const auto first = std::find_if(lines.begin(), lines.end(),
        [](const std::string& line) { return !plain_text::trimmed(line).empty(); });
    if (first == lines.end()) {
        return std::nullopt;
    }
    const auto fields = commaFields(*first);
    if (fields.size() < 5) {
        return std::nullopt;
    }
    LinuxGpuReading reading;
    auto& gpu = reading.snapshot;
    gpu.timestamp = now;
    gpu.modelName = std::string(fields[0]);
    gpu.deviceUtilizationPercent = clampPercent(numberOrZero(fields[1]));
    gpu.rendererUtilizationPercent = gpu.deviceUtilizationPercent;
    gpu.tilerUtilizationPercent = clampPercent(numberOrZero(fields[2]));
    gpu.inUseMemoryBytes = mebibytesToBytes(numberOrZero(fields[3]));
    gpu.allocatedMemoryBytes = gpu.inUseMemoryBytes;
    gpu.recommendedMaxMemoryBytes = mebibytesToBytes(numberOrZero(fields[4]));
    if (fields.size() >= 6) {
        // Unlike the other figures, an unreadable temperature stays absent rather than becoming 0.
        reading.temperatureCelsius = linux_text::parseDouble(fields[5]);
    }
    return reading;
}

LinuxGpuReading gpuFromDrmCard(const DrmGpuCard& card, Instant now)
{
    LinuxGpuReading reading;
    auto& gpu = reading.snapshot;
    gpu.timestamp = now;
    gpu.modelName = card.vendorName && !card.vendorName->empty() ? *card.vendorName : "Linux GPU";
    const double busy = clampPercent(card.busyPercent.value_or(0));
    gpu.deviceUtilizationPercent = busy;
    gpu.rendererUtilizationPercent = busy;

    const std::uint64_t vramTotal = card.vramTotalBytes.value_or(0);
    const std::uint64_t total = vramTotal > 0 ? vramTotal : card.gttTotalBytes.value_or(0);
    std::uint64_t used = card.vramUsedBytes.value_or(0);
    // GTT usage stands in only when the card has no VRAM total, so an idle card with VRAM keeps
    // its 0. With 2 GiB used of 8 GiB the fill is 25 percent.
    if (used == 0 && vramTotal == 0) {
        used = card.gttUsedBytes.value_or(0);
    }
    // For these GPUs the third figure is the memory fill, not a tiler load.
    gpu.tilerUtilizationPercent
        = total > 0 ? std::min(static_cast<double>(used) / static_cast<double>(total) * 100, 100.0) : 0;
    gpu.inUseMemoryBytes = used;
    gpu.allocatedMemoryBytes = used;
    gpu.recommendedMaxMemoryBytes = total;

    if (card.temperatureRaw) {
        double celsius = *card.temperatureRaw;
        // Values above 200 are read as thousandths of a degree: 45000 becomes 45, while 45 stays
        // as it is.
        if (celsius > 200) {
            celsius /= 1000;
        }
        // A reading outside this range is implausible and leaves the temperature absent.
        if (celsius > -20 && celsius < 150) {
            reading.temperatureCelsius = celsius;
        }
    }
    return reading;
}

}
