/*
 * Reads GPU figures and vendor names from the DRM card folders in sysfs. Both public functions
 * walk the same sorted list of device folders but stop on different conditions: one at the first
 * card with a usage or memory file, the other at the first known vendor. On a machine with several
 * cards they can therefore describe different ones.
 */
#include "core/Platform/linux/DrmGpuReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/DeviceFolderListing.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;

// card0 ... card9 only: connector folders such as card0-HDMI-A-1 are not cards.
std::vector<fs::path> cardDeviceFolders(const fs::path& root)
{
    std::vector<std::string> names;
    for (auto& name : linux_text::deviceFolderEntries(linux_text::underRoot(root, "/sys/class/drm"))) {
        if (name.size() == 5 && name.starts_with("card") && name[4] >= '0' && name[4] <= '9') {
            names.push_back(std::move(name));
        }
    }
    std::vector<fs::path> folders;
    for (const auto& name : names) {
        folders.push_back(linux_text::underRoot(root, "/sys/class/drm") / name / "device");
    }
    return folders;
}

// Absent means that the file cannot be read. A readable file whose text does not parse gives 0, so
// it still counts as present when readDrmGpuCard picks a card.
std::optional<std::uint64_t> readBytes(const fs::path& file)
{
    auto text = linux_text::readFile(file);
    if (!text) {
        return std::nullopt;
    }
    return linux_text::parseUnsigned(*text).value_or(0);
}

// Follows the same rule as readBytes: unreadable is absent, unparsable is 0.
std::optional<double> readNumber(const fs::path& file)
{
    auto text = linux_text::readFile(file);
    if (!text) {
        return std::nullopt;
    }
    return linux_text::parseDouble(*text).value_or(0);
}

// Gives the file's number unconverted. A missing hwmon folder sets error, which leaves the list
// empty and the result absent.
std::optional<double> firstHwmonTemperature(const fs::path& device)
{
    std::vector<fs::path> monitors;
    std::error_code error;
    for (fs::directory_iterator it(device / "hwmon", error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("hwmon")) {
            monitors.push_back(it->path());
        }
    }
    // Sorted as text, so hwmon10 comes before hwmon2.
    std::sort(monitors.begin(), monitors.end());
    for (const auto& monitor : monitors) {
        if (auto value = readNumber(monitor / "temp1_input")) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> vendorGpuName(const fs::path& device)
{
    const auto vendor = linux_text::readFile(device / "vendor");
    if (!vendor) {
        return std::nullopt;
    }
    const auto id = plain_text::trimmed(*vendor);
    if (id == "0x1002") {
        return "AMD Radeon GPU";
    }
    if (id == "0x8086") {
        return "Intel Integrated GPU";
    }
    if (id == "0x10de") {
        return "NVIDIA GPU";
    }
    // An unknown vendor is absent rather than a generic name, which lets readDrmVendorGpuName go
    // on to the next card.
    return std::nullopt;
}

}

std::optional<std::string> readDrmVendorGpuName(const fs::path& root)
{
    for (const auto& device : cardDeviceFolders(root)) {
        if (auto name = vendorGpuName(device)) {
            return name;
        }
    }
    return std::nullopt;
}

std::optional<DrmGpuCard> readDrmGpuCard(const fs::path& root)
{
    for (const auto& device : cardDeviceFolders(root)) {
        auto busy = readNumber(device / "gpu_busy_percent");
        auto vramTotal = readBytes(device / "mem_info_vram_total");
        // One of the two files is enough: a card with memory figures but no busy percentage is
        // taken, with busyPercent absent.
        if (!busy && !vramTotal) {
            continue;
        }
        DrmGpuCard card;
        card.deviceFolder = device;
        card.vendorName = vendorGpuName(device);
        card.busyPercent = busy;
        card.vramTotalBytes = vramTotal;
        // From here on a missing file only leaves its field absent; it no longer rules the card
        // out.
        card.vramUsedBytes = readBytes(device / "mem_info_vram_used");
        card.gttUsedBytes = readBytes(device / "mem_info_gtt_used");
        card.gttTotalBytes = readBytes(device / "mem_info_gtt_total");
        card.temperatureRaw = firstHwmonTemperature(device);
        return card;
    }
    return std::nullopt;
}

}
