/*
 * Lists the mounted file systems with their sizes, labels and whether their device is internal.
 * readVolumes walks the mount table line by line; each line gives a mount path, a type and a
 * device number. The path goes to the space query, while the device number leads through
 * /sys/dev/block to the kernel's device name, the label and the internal flag. The table and
 * device lookups are made below root_, but the space query gets the mount path exactly as the
 * table states it.
 */
#include "core/Platform/linux/LinuxVolumeReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/LinuxRootVolumeReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <utility>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;

// mountinfo escapes blanks and other bytes in octal ("\040").
std::string unescapeOctal(std::string_view text)
{
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Three octal digits make one byte: "\040" is 0*64 + 4*8 + 0 = 32, a space. An incomplete
        // escape is copied unchanged.
        if (text[index] == '\\' && index + 3 < text.size() && octal(text[index + 1]) && octal(text[index + 2])
            && octal(text[index + 3])) {
            result.push_back(static_cast<char>(
                (text[index + 1] - '0') * 64 + (text[index + 2] - '0') * 8 + (text[index + 3] - '0')));
            index += 3;
            continue;
        }
        result.push_back(text[index]);
    }
    return result;
}

struct MountLine {
    std::string mountPath;
    std::string fsType;
    std::string deviceNumber; // "major:minor"
};

// id parent major:minor root mount-point options [optional fields] - type source super-options
std::optional<MountLine> parseMountLine(std::string_view line)
{
    const auto pieces = linux_text::splitWhitespace(line);
    // Six fixed fields and the "-" make at least seven pieces. The optional fields begin at index
    // 6, so that is where the search for the dash starts.
    if (pieces.size() < 7) {
        return std::nullopt;
    }
    std::size_t separator = 6;
    while (separator < pieces.size() && pieces[separator] != "-") {
        ++separator;
    }
    // This covers both a line with no dash and one that ends at the dash, so the type read below
    // is in range.
    if (separator + 1 >= pieces.size()) {
        return std::nullopt;
    }
    // Unescaping has to follow the split: a space decoded earlier would have cut the mount path in
    // two.
    return MountLine { unescapeOctal(pieces[4]), std::string(pieces[separator + 1]),
        std::string(pieces[2]) };
}

// The kernel's name of a block device ("sdb1", "dm-0"), from its /sys/dev/block link.
std::optional<std::string> kernelDeviceName(const fs::path& root, const std::string& deviceNumber)
{
    std::error_code error;
    // The link is read but not followed; a target such as "../../block/sdb/sdb1" gives "sdb1".
    const auto target = fs::read_symlink(linux_text::underRoot(root, "/sys/dev/block") / deviceNumber, error);
    if (error || target.filename().empty()) {
        return std::nullopt;
    }
    return target.filename().string();
}

std::optional<std::string> labelOf(const fs::path& root, const std::optional<std::string>& kernelName)
{
    if (!kernelName) {
        return std::nullopt;
    }
    std::error_code error;
    // The error_code forms of the constructor and of increment report failure without throwing. A
    // missing folder or a failed step ends the loop, and the label is absent.
    for (fs::directory_iterator it(linux_text::underRoot(root, "/dev/disk/by-label"), error), end;
         !error && it != end; it.increment(error)) {
        std::error_code linkError;
        const auto target = fs::read_symlink(it->path(), linkError);
        if (!linkError && target.filename() == *kernelName) {
            return decodeLabel(it->path().filename().string());
        }
    }
    return std::nullopt;
}

std::optional<bool> internalOf(const fs::path& root, const std::string& deviceNumber)
{
    std::error_code error;
    // The path is fully resolved because the folders above the device show how it is attached,
    // which the "/usb" test below relies on. When it cannot be resolved, as for a file system with
    // no block device, the answer is absent rather than false.
    auto device = fs::canonical(linux_text::underRoot(root, "/sys/dev/block") / deviceNumber, error);
    if (error) {
        return std::nullopt;
    }
    // A partition's removable flag sits on its disk, one folder up.
    const auto disk = fs::exists(device / "partition", error) ? device.parent_path() : device;
    // A flag that cannot be read counts as not removable.
    const auto removable = linux_text::readFile(disk / "removable");
    const bool isRemovable = removable && plain_text::trimmed(*removable) == "1";
    const bool onUsb = device.string().find("/usb") != std::string::npos;
    // Both tests are needed: a USB hard disk may report 0 as its removable flag, and only its path
    // gives it away.
    return !isRemovable && !onUsb;
}

}

std::optional<VolumeSpace> querySpace(const std::string& mountPath)
{
    struct statvfs figures {
    };
    struct stat status {
    };
    // The sizes come from statvfs and the device id from stat. If either call fails, neither part
    // is returned.
    if (statvfs(mountPath.c_str(), &figures) != 0 || stat(mountPath.c_str(), &status) != 0) {
        return std::nullopt;
    }
    VolumeSpace space;
    space.totalBytes = static_cast<std::uint64_t>(figures.f_blocks) * figures.f_frsize;
    space.availableBytes = static_cast<std::uint64_t>(figures.f_bavail) * figures.f_frsize;
    space.deviceId = static_cast<std::uint64_t>(status.st_dev);
    return space;
}

LinuxVolumeReader::LinuxVolumeReader(fs::path root)
    : LinuxVolumeReader(std::move(root), querySpace)
{
}

LinuxVolumeReader::LinuxVolumeReader(fs::path root, SpaceQuery spaceQuery)
    : root_(std::move(root))
    , spaceQuery_(std::move(spaceQuery))
{
}

std::optional<std::vector<MountedVolume>> LinuxVolumeReader::readVolumes()
{
    // An unreadable table gives an absent result, while a readable one with no usable line gives
    // an empty list.
    const auto table = linux_text::readFile(linux_text::underRoot(root_, "/proc/self/mountinfo"));
    if (!table) {
        return std::nullopt;
    }
    std::vector<MountedVolume> volumes;
    for (const auto line : linux_text::splitLines(*table)) {
        auto mount = parseMountLine(line);
        if (!mount) {
            continue;
        }
        MountedVolume volume;
        // Path and type are moved out of the parsed line, so later code must use the volume's
        // copies. The device number stays in place for the lookups below.
        volume.mountPath = std::move(mount->mountPath);
        volume.fsType = std::move(mount->fsType);
        // Looking at an automount point would mount it.
        if (volume.fsType != "autofs") {
            // When the query fails, the volume is still listed, without these figures.
            if (const auto space = spaceQuery_(volume.mountPath)) {
                volume.totalBytes = space->totalBytes;
                volume.availableBytes = space->availableBytes;
                volume.deviceId = space->deviceId;
            }
        }
        // Each entry is looked up separately, so a device mounted at two places appears twice with
        // the same label.
        volume.label = labelOf(root_, kernelDeviceName(root_, mount->deviceNumber));
        volume.isInternal = internalOf(root_, mount->deviceNumber);
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

}
