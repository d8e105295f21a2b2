/*
 * Measures the file system that holds a root folder and looks up the label of the device mounted
 * there. The sizes come first and decide whether there is a result; the label is an extra that may
 * stay absent. For the label, the "/" entry of the mount table is turned into candidate device
 * names, which are compared with the link targets in the by-label folder, and the matching link's
 * own name is decoded.
 */
#include "core/Platform/linux/LinuxRootVolumeReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <charconv>
#include <sys/statvfs.h>
#include <vector>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;
using linux_text::underRoot;

struct RootMount {
    std::string majorMinor;
    std::string source;
};

// The last mount at "/" wins, as it is the one on top.
std::optional<RootMount> findRootMount(const fs::path& root)
{
    const auto text = linux_text::readFile(underRoot(root, "/proc/self/mountinfo"));
    if (!text) {
        return std::nullopt;
    }
    std::optional<RootMount> found;
    for (std::string_view line : linux_text::splitLines(*text)) {
        const auto fields = linux_text::splitWhitespace(line);
        // Counted from zero, field 2 is the device number and field 4 the mount point. The size
        // test comes first, so a short line is skipped before index 4 is read.
        if (fields.size() < 5 || fields[4] != "/") {
            continue;
        }
        RootMount mount { std::string(fields[2]), {} };
        // The optional fields vary in number, so the source is found from the lone "-": the type
        // follows it, then the source. In "36 35 98:0 / / rw shared:1 - ext4 /dev/sda1 rw" the
        // dash is field 7 and the source field 9. Without a dash the source stays empty and only
        // the device number can lead to a label.
        for (std::size_t i = 5; i + 2 < fields.size(); ++i) {
            if (fields[i] == "-") {
                mount.source = std::string(fields[i + 2]);
                break;
            }
        }
        found = mount;
    }
    return found;
}

std::string deviceNameOf(const fs::path& root, const std::string& majorMinor)
{
    const auto uevent = linux_text::readFile(underRoot(root, "/sys/dev/block") / majorMinor / "uevent");
    if (!uevent) {
        return {};
    }
    for (std::string_view line : linux_text::splitLines(*uevent)) {
        if (line.starts_with("DEVNAME=")) {
            return std::string(plain_text::trimmed(line.substr(8)));
        }
    }
    return {};
}

std::optional<std::string> labelOf(const fs::path& root, const RootMount& mount)
{
    // A source such as /dev/mapper/root need not carry the kernel's name for the device, so the
    // name found through the device number is tried as well. Only last path components are kept,
    // because link targets are usually relative, like "../../sda1".
    std::vector<std::string> names;
    if (mount.source.starts_with("/dev/")) {
        names.push_back(fs::path(mount.source).filename().string());
    }
    if (auto name = deviceNameOf(root, mount.majorMinor); !name.empty()) {
        names.push_back(fs::path(name).filename().string());
    }
    std::error_code error;
    for (const auto& link : fs::directory_iterator(underRoot(root, "/dev/disk/by-label"), error)) {
        std::error_code linkError;
        const auto target = fs::read_symlink(link.path(), linkError);
        if (linkError) {
            continue;
        }
        for (const auto& name : names) {
            if (target.filename() == name) {
                const std::string label = decodeLabel(link.path().filename().string());
                if (!label.empty()) {
                    return label;
                }
            }
        }
    }
    return std::nullopt;
}

}

std::string decodeLabel(std::string_view escaped)
{
    std::string text;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        unsigned value = 0;
        // In "Fedora\x20Root" the backslash is at 6, the digits "20" give 32, a space, and i moves
        // to 9; the loop's own step then lands on "R".
        if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x') {
            const auto digits = escaped.substr(i + 2, 2);
            const auto [end, error]
                = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
            // Both digits must be used up. In "\x2g" the parse stops after one, so the backslash
            // is copied as it stands.
            if (error == std::errc() && end == digits.data() + digits.size()) {
                text += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        text += escaped[i];
    }
    return text;
}

std::optional<RootVolumeFacts> readRootVolume(const fs::path& root)
{
    struct statvfs stats {
    };
    if (statvfs(root.c_str(), &stats) != 0) {
        return std::nullopt;
    }
    RootVolumeFacts facts;
    // The block counts are in units of f_frsize; f_bsize steps in when that is zero. The counts
    // are widened to 64 bits before the multiplication.
    const std::uint64_t unit = stats.f_frsize != 0 ? stats.f_frsize : stats.f_bsize;
    facts.totalBytes = static_cast<std::uint64_t>(stats.f_blocks) * unit;
    facts.availableBytes = static_cast<std::uint64_t>(stats.f_bavail) * unit;
    if (const auto mount = findRootMount(root)) {
        facts.label = labelOf(root, *mount);
    }
    return facts;
}

}
