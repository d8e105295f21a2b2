/*
 * Gathers what a Linux system says about itself: host name, kernel, hardware model, distribution
 * and page size. Each source is read on its own below the given root, so a file that cannot be
 * read leaves its own facts absent and the rest still get filled. Hardware texts go through
 * readText, while machine-info and os-release go through parseEnvironmentFile and are then looked
 * up by key.
 */
#include "core/Platform/linux/LinuxSystemIdentityReader.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/linux/LinuxKernelIdentity.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <unistd.h>

namespace orvantis
{

namespace
{

namespace fs = std::filesystem;
using linux_text::readFile;
using linux_text::underRoot;
using linux_text::word;

// A sysfs or device-tree text: cut at the first zero byte (device-tree strings end in one), trimmed.
std::optional<std::string> readText(const fs::path& path)
{
    const auto text = readFile(path);
    if (!text) {
        return std::nullopt;
    }
    // With no zero byte, find gives npos and substr keeps the whole text.
    return word(std::string_view(*text).substr(0, text->find('\0')));
}

std::optional<std::string> value(const std::map<std::string, std::string>& entries, const std::string& key)
{
    const auto found = entries.find(key);
    return found == entries.end() ? std::nullopt : word(found->second);
}

std::string unquote(std::string_view raw)
{
    raw = plain_text::trimmed(raw);
    // Text in single quotes is taken literally, with no escapes. The size test stops a lone quote
    // from counting as both the opening and the closing one.
    if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') {
        return std::string(raw.substr(1, raw.size() - 2));
    }
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
        raw = raw.substr(1, raw.size() - 2);
        std::string text;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A backslash inside double quotes is dropped and the character after it kept, so "My
            // \"Box\"" becomes My "Box". A backslash at the very end has nothing to escape and
            // stays.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                ++i;
            }
            text += raw[i];
        }
        return text;
    }
    return std::string(raw);
}

}

std::map<std::string, std::string> parseEnvironmentFile(std::string_view text)
{
    std::map<std::string, std::string> entries;
    for (std::string_view line : linux_text::splitLines(text)) {
        line = plain_text::trimmed(line);
        const auto equals = line.find('=');
        // The line is already trimmed, so an indented comment is skipped too. A line that starts
        // with "=" has no key.
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos || equals == 0) {
            continue;
        }
        // The cut is at the first "=", so the value may hold more of them. When a key is repeated,
        // the later line replaces the earlier one.
        entries[std::string(plain_text::trimmed(line.substr(0, equals)))] = unquote(line.substr(equals + 1));
    }
    return entries;
}

SystemIdentityFacts readSystemIdentity(const fs::path& root)
{
    SystemIdentityFacts facts;
    if (const auto machineInfo = readFile(underRoot(root, "/etc/machine-info"))) {
        facts.prettyHostName = value(parseEnvironmentFile(*machineInfo), "PRETTY_HOSTNAME");
    }
    facts.kernel = readKernelIdentity(root);
    const fs::path dmi = underRoot(root, "/sys/class/dmi/id");
    facts.dmiProductName = readText(dmi / "product_name");
    facts.dmiProductVersion = readText(dmi / "product_version");
    facts.dmiProductFamily = readText(dmi / "product_family");
    facts.dmiBoardName = readText(dmi / "board_name");
    facts.deviceTreeModel = readText(underRoot(root, "/proc/device-tree/model"));
    auto osRelease = readFile(underRoot(root, "/etc/os-release"));
    // The second path is read only when the first file cannot be; the two are not merged, so a key
    // lacking in /etc/os-release stays absent.
    if (!osRelease) {
        osRelease = readFile(underRoot(root, "/usr/lib/os-release"));
    }
    if (osRelease) {
        const auto entries = parseEnvironmentFile(*osRelease);
        facts.osPrettyName = value(entries, "PRETTY_NAME");
        facts.osBuildID = value(entries, "BUILD_ID");
        facts.osVersionID = value(entries, "VERSION_ID");
    }
    // sysconf asks the running system and not the files below root, so its answer belongs only to
    // the real root. For any other tree the page size is left unset.
    if (root == "/") {
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pageSize > 0) {
            facts.pageSizeBytes = static_cast<std::uint64_t>(pageSize);
        }
    }
    return facts;
}

}
