/*
 * Turns three kinds of raw storage data into the models the callers get: device counters into
 * throughput, the mount table into a volume list, and an NVMe health record into readable figures.
 * Only the throughput path keeps state: each sample is compared with the totals stored by the one
 * before it, so one collector has to live across samples for its rates and session totals to mean
 * anything. The volume and health paths start afresh at each call and give an empty result when
 * their source cannot be read.
 */
#include "core/Collectors/DiskMetricsCollector.hpp"

#include "core/Collectors/WholeDiskFilter.hpp"
#include "core/Platform/linux/LinuxDiskStatsReader.hpp"
#include "core/Platform/linux/LinuxVolumeReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <COrvantisIOKit.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orvantis
{

namespace
{

// The kernel counts diskstats sectors in units of 512 bytes whatever the block size of the device,
// so this must not follow the hardware.
constexpr std::uint64_t bytesPerSector = 512;
// A volume must be larger than this to be listed; one of exactly 100,000,000 bytes is left out.
constexpr std::uint64_t smallestListedVolume = 100'000'000;
// NVMe reports data read and written in units of one thousand 512-byte blocks.
constexpr std::uint64_t bytesPerDataUnit = 512'000;

// Growth of a counter between two samples. A counter that went back, for instance because a disk
// was removed from the sum, gives 0; plain unsigned subtraction would wrap to a huge rate.
std::uint64_t advance(std::uint64_t previous, std::uint64_t current)
{
    return current >= previous ? current - previous : 0;
}

// Mounts that are views of the kernel rather than storage; "/" is kept whatever it is.
bool isPseudoFileSystem(std::string_view type)
{
    // The match is on the exact type name, so a type that merely begins with one of these is kept.
    for (const std::string_view pseudo :
        { "tmpfs", "devtmpfs", "squashfs", "proc", "sysfs", "cgroup", "cgroup2", "devpts" }) {
        if (type == pseudo) {
            return true;
        }
    }
    return false;
}

// "/mnt/data" gives "data". The root path would give an empty text, which is why the volume list
// names it separately.
std::string lastPathComponent(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Invalid UTF-8 sequences become U+FFFD.
std::string validUtf8(std::string_view bytes)
{
    std::string result;
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        std::size_t length = 0;
        std::uint32_t minimum = 0;
        // The lead byte fixes the length of the sequence. C0, C1 and F5 to FF cannot begin valid
        // UTF-8 and, like a stray continuation byte, leave the length at 0, which marks the byte
        // as invalid.
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            minimum = 0x10000;
        }
        // The length check comes first because the loop below reads the continuation bytes, and a
        // sequence cut off at the end of the text must not be read past it.
        bool valid = length > 0 && index + length <= bytes.size();
        // The shift keeps just the payload bits of the lead byte, 0x1F, 0x0F or 0x07 for lengths
        // 2, 3 and 4. For E2 82 AC the code grows from 0x2 to 0x82 to 0x20AC, the euro sign.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t next = 1; valid && next < length; ++next) {
            const auto byte = static_cast<unsigned char>(bytes[index + next]);
            valid = (byte & 0xC0) == 0x80;
            code = (code << 6) | (byte & 0x3F);
        }
        // Well-formed bytes can still encode a forbidden value: one that fits a shorter sequence,
        // a surrogate, or one above the Unicode range.
        if (valid && length > 1) {
            valid = code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        }
        if (valid) {
            result.append(bytes.substr(index, length));
            index += length;
        } else {
            // Only one byte is skipped, so a valid character right behind a broken sequence
            // survives: E2 82 41 becomes two replacement characters and "A".
            result.append("\xEF\xBF\xBD");
            ++index;
        }
    }
    return result;
}

// Text of a fixed-size field, which ends at the first NUL or, when there is none, at the end of
// the buffer. The bytes are repaired before trimming, and the result is copied while the repaired
// temporary still exists.
std::string fixedText(const char* buffer, std::size_t size)
{
    const auto length = static_cast<std::size_t>(std::find(buffer, buffer + size, '\0') - buffer);
    return std::string(linux_text::trim(validUtf8(std::string_view(buffer, length))));
}

// Saturates rather than wrapping, so an enormous count cannot turn into a small one. Two units
// give 1,024,000 bytes.
std::uint64_t dataUnitsToBytes(std::uint64_t units)
{
    if (units > std::numeric_limits<std::uint64_t>::max() / bytesPerDataUnit) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return units * bytesPerDataUnit;
}

}

DiskMetricsCollector::DiskMetricsCollector()
    : DiskMetricsCollector(std::make_shared<LinuxDiskStatsReader>())
{
}

DiskMetricsCollector::DiskMetricsCollector(std::shared_ptr<DiskStatsReader> reader)
    : reader_(std::move(reader))
{
}

// Sums the counters of all accepted disks and divides their growth by the time since the last
// call. The time comes from the reader's uptime clock, so a change of the wall clock does not
// distort the rates; the wall clock only stamps the snapshot.
DiskIOSnapshot DiskMetricsCollector::sampleIO()
{
    const std::uint64_t now = reader_->uptimeNanos();
    Totals current;
    current.timestampNanos = now;
    for (const auto& device : reader_->readCounters()) {
        // The I/O of a partition is also counted on the line of its disk, so adding both would
        // count it twice.
        if (!countsAsWholeDisk(device.name)) {
            continue;
        }
        current.bytesRead += device.sectorsRead * bytesPerSector;
        current.bytesWritten += device.sectorsWritten * bytesPerSector;
        current.opsRead += device.readsCompleted;
        current.opsWritten += device.writesCompleted;
    }

    DiskIOSnapshot snapshot;
    snapshot.timestamp = std::chrono::system_clock::now();
    // Without an earlier sample, or with no time passed, the rates keep their defaults. The check
    // also prevents a division by zero and an unsigned wrap of the time difference.
    if (previous_ && now > previous_->timestampNanos) {
        const double elapsed = static_cast<double>(now - previous_->timestampNanos) / 1'000'000'000.0;
        // If the sum grew by 2,048 sectors in 2 seconds, the delta is 1,048,576 bytes and the rate
        // 524,288 bytes per second.
        const std::uint64_t readDelta = advance(previous_->bytesRead, current.bytesRead);
        const std::uint64_t writeDelta = advance(previous_->bytesWritten, current.bytesWritten);
        sessionReadBytes_ += readDelta;
        sessionWriteBytes_ += writeDelta;
        snapshot.readBytesPerSec = static_cast<double>(readDelta) / elapsed;
        snapshot.writeBytesPerSec = static_cast<double>(writeDelta) / elapsed;
        snapshot.readIOPS = static_cast<double>(advance(previous_->opsRead, current.opsRead)) / elapsed;
        snapshot.writeIOPS
            = static_cast<double>(advance(previous_->opsWritten, current.opsWritten)) / elapsed;
    }
    // The baseline moves on even when no rates were computed, so the next call measures from this
    // sample.
    previous_ = current;
    snapshot.sessionReadBytes = sessionReadBytes_;
    snapshot.sessionWriteBytes = sessionWriteBytes_;
    return snapshot;
}

std::vector<VolumeInfo> DiskMetricsCollector::collectVolumes()
{
    LinuxVolumeReader reader;
    return collectVolumes(reader);
}

// Works in passes whose order matters: hidden mounts are dropped before the filter and the device
// check, so a covered mount cannot take the place of a visible one.
std::vector<VolumeInfo> DiskMetricsCollector::collectVolumes(VolumeReader& reader)
{
    auto mounts = reader.readVolumes();
    if (!mounts) {
        return {};
    }
    // A path mounted over again shows only the last mount.
    std::vector<MountedVolume> visible;
    for (auto& mount : *mounts) {
        std::erase_if(
            visible, [&](const MountedVolume& earlier) { return earlier.mountPath == mount.mountPath; });
        visible.push_back(std::move(mount));
    }

    std::vector<MountedVolume> listed;
    // Holds positions in the list rather than pointers, because growing the vector may move its
    // elements.
    std::unordered_map<std::uint64_t, std::size_t> byDevice;
    for (auto& mount : visible) {
        const bool isRoot = mount.mountPath == "/";
        // A mount of unknown size is skipped too, so every listed mount has a total that can be
        // dereferenced below.
        if ((!isRoot && isPseudoFileSystem(mount.fsType)) || !mount.totalBytes
            || *mount.totalBytes <= smallestListedVolume) {
            continue;
        }
        // Bind mounts show one file system at several paths: it is listed once, at its shortest path.
        if (mount.deviceId) {
            if (auto found = byDevice.find(*mount.deviceId); found != byDevice.end()) {
                auto& kept = listed[found->second];
                // Replacing the entry in place keeps its recorded position correct. With
                // "/mnt/data" listed and "/data" following on the same device, "/data" takes over
                // the slot; at equal length the earlier one stays.
                if (mount.mountPath.size() < kept.mountPath.size()) {
                    kept = std::move(mount);
                }
                continue;
            }
            byDevice.emplace(*mount.deviceId, listed.size());
        }
        listed.push_back(std::move(mount));
    }

    std::vector<VolumeInfo> volumes;
    for (const auto& mount : listed) {
        VolumeInfo volume;
        volume.id = mount.mountPath;
        volume.mountPath = mount.mountPath;
        // An empty label counts as none, so the name then comes from the path.
        if (mount.label && !mount.label->empty()) {
            volume.name = *mount.label;
        } else {
            volume.name = mount.mountPath == "/" ? "Root (/)" : lastPathComponent(mount.mountPath);
        }
        volume.totalBytes = *mount.totalBytes;
        volume.availableBytes = mount.availableBytes.value_or(0);
        // Linux keeps no space that only purging could free.
        volume.purgeableCapacityBytes = 0;
        // When the reader cannot tell, only the root volume is taken as internal.
        volume.isInternal = mount.isInternal.value_or(mount.mountPath == "/");
        volumes.push_back(std::move(volume));
    }
    // The root goes first and the rest by name; equal names keep the mount order. Two root entries
    // compare as equal, as a strict ordering requires.
    std::stable_sort(volumes.begin(), volumes.end(), [](const VolumeInfo& left, const VolumeInfo& right) {
        const bool leftRoot = left.mountPath == "/";
        const bool rightRoot = right.mountPath == "/";
        if (leftRoot != rightRoot) {
            return leftRoot;
        }
        // std::string compares bytes, which for UTF-8 is code point order.
        return !leftRoot && left.name < right.name;
    });
    return volumes;
}

std::optional<NVMeSMARTInfo> DiskMetricsCollector::collectNVMeSMART()
{
    OrvantisNVMeSMART record;
    // Zeroing first leaves fields the bridge does not fill at 0, including the valid flag that is
    // checked next.
    std::memset(&record, 0, sizeof record);
    if (!orvantis_read_nvme_smart(&record)) {
        return std::nullopt;
    }
    return nvmeSMARTInfo(record);
}

std::optional<NVMeSMARTInfo> DiskMetricsCollector::nvmeSMARTInfo(const OrvantisNVMeSMART& record)
{
    if (record.valid != 1) {
        return std::nullopt;
    }
    NVMeSMARTInfo info;
    info.productName = fixedText(record.productName, sizeof record.productName);
    if (info.productName.empty()) {
        // The controller names no model and sysfs no vendor to stand in for it.
        info.productName = "—";
    }
    info.firmwareRevision = fixedText(record.firmwareRevision, sizeof record.firmwareRevision);
    info.temperatureCelsius = record.temperatureCelsius;
    info.criticalWarning = record.criticalWarning;
    info.availableSparePercent = record.availableSpare;
    info.availableSpareThresholdPercent = record.availableSpareThreshold;
    info.percentageUsed = record.percentageUsed;
    // Only the low half of these wide counters is used, and the conversion to bytes saturates.
    info.totalReadBytes = dataUnitsToBytes(record.dataUnitsRead.low);
    info.totalWrittenBytes = dataUnitsToBytes(record.dataUnitsWritten.low);
    info.powerCycles = record.powerCycles;
    info.powerOnHours = record.powerOnHours;
    info.unsafeShutdowns = record.unsafeShutdowns;
    info.mediaErrors = record.mediaErrors;
    return info;
}

}
