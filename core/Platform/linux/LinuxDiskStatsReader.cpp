/*
 * Turns the kernel's block device table into one record of running totals per usable line, and
 * supplies a monotonic time to set beside them.
 */
#include "core/Platform/linux/LinuxDiskStatsReader.hpp"

#include "core/Platform/linux/SysfsText.hpp"

#include <chrono>
#include <utility>

namespace orvantis
{

LinuxDiskStatsReader::LinuxDiskStatsReader(std::filesystem::path root)
    : root_(std::move(root))
    , diskstats_(linux_text::underRoot(root_, "/proc/diskstats"))
{
}

std::vector<BlockDeviceCounters> LinuxDiskStatsReader::readCounters()
{
    const auto text = diskstats_.read();
    // An unreadable table gives an empty list, the same result as a table without devices.
    if (!text) {
        return {};
    }
    std::vector<BlockDeviceCounters> devices;
    // major minor name reads merged sectors-read ms-reading writes merged sectors-written ...
    for (const auto line : linux_text::splitLines(*text)) {
        const auto pieces = linux_text::splitWhitespace(line);
        // Sectors written, at index 9, is the last field used, so a line needs at least ten
        // pieces.
        if (pieces.size() < 10) {
            continue;
        }
        BlockDeviceCounters device;
        device.name = std::string(pieces[2]);
        // A number that does not parse becomes 0 and the device stays in the list.
        device.readsCompleted = linux_text::parseUnsigned(pieces[3]).value_or(0);
        device.sectorsRead = linux_text::parseUnsigned(pieces[5]).value_or(0);
        device.writesCompleted = linux_text::parseUnsigned(pieces[7]).value_or(0);
        device.sectorsWritten = linux_text::parseUnsigned(pieces[9]).value_or(0);
        devices.push_back(std::move(device));
    }
    return devices;
}

std::uint64_t LinuxDiskStatsReader::uptimeNanos()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

}
