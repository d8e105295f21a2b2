/*
 * Reads ssh client configuration text into a flat list of entries, one for each plain alias. parse
 * cuts the text into lines, removes comments, splits keyword from value and gathers the values in
 * one open Block. Each Host line closes the block before it, and the end of the text closes the
 * last one. A block without aliases yields nothing, so keywords above the first Host line have no
 * effect.
 */
#include "core/Remote/SSHConfigParser.hpp"

#include "core/Formatting/PlainText.hpp"
#include "core/Platform/HomeDirectory.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "core/Remote/AgentText.hpp"

#include <filesystem>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvantis
{

namespace
{

// The range 0x0A to 0x0D takes in line feed, vertical tab, form feed and carriage return.
bool isLineBreak(UChar32 c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Cut at every line-break character; a CR LF pair gives an empty line between, skipped later.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::int32_t offset = 0;
    std::int32_t lineStart = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        // U8_NEXT moves `offset` past the character, so its start is kept to leave the break out
        // of the line. In "a\nb" the break has here = 1 and offset = 2, giving "a" and then "b".
        const std::int32_t here = offset;
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, c);
        // `c` is negative for a malformed sequence, which then stays in the line as ordinary
        // content.
        if (c >= 0 && isLineBreak(c)) {
            lines.push_back(
                text.substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(here - lineStart)));
            lineStart = offset;
        }
    }
    // The rest is added even when empty, so a last line without a break is not lost.
    lines.push_back(text.substr(static_cast<std::size_t>(lineStart)));
    return lines;
}

// In `"~/key #1" # work` the first "#" is inside double quotes and stays; the second one cuts the
// line. Single quotes do not protect a "#".
std::string_view withoutComment(std::string_view line)
{
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            inQuotes = !inQuotes;
        } else if (line[i] == '#' && !inQuotes) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Removes every quote of either kind at both ends without matching pairs, so a value made only of
// quotes becomes empty.
std::string_view withoutOuterQuotes(std::string_view value)
{
    while (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == '"' || value.back() == '\'')) {
        value.remove_suffix(1);
    }
    return value;
}

// The values under one Host line, shared by all its aliases. An empty string means not set yet,
// which the first-value-wins tests in parse rely on.
struct Block {
    std::vector<std::string> aliases;
    std::string hostName;
    std::string user;
    std::int64_t port = 22;
    std::string identityFile;
};

void close(const Block& block, std::vector<SSHConfigEntry>& entries)
{
    for (const auto& alias : block.aliases) {
        // Patterns and negations name no single host to connect to: "web *.lan !db" gives an entry
        // for "web" alone.
        if (alias.find_first_of("*?") != std::string::npos || alias.starts_with('!')) {
            continue;
        }
        entries.push_back(SSHConfigEntry {
            .alias = alias,
            .hostName = block.hostName.empty() ? alias : block.hostName,
            .user = block.user,
            .port = block.port,
            .identityFile = block.identityFile,
        });
    }
}

}

RemoteHostConfig SSHConfigEntry::toRemoteHostConfig() const
{
    RemoteHostConfig config;
    config.id = UUID::random();
    config.displayName = alias;
    // Entries from parse already have a host name; the fallback serves an entry filled in another
    // way.
    config.host = hostName.empty() ? alias : hostName;
    config.port = port;
    config.user = user;
    config.identityFilePath = identityFile;
    config.colorTag = "blue";
    config.hasStoredPassword = false;
    return config;
}

namespace SSHConfigParser
{

std::vector<SSHConfigEntry> loadDefault()
{
    const std::string home = currentHomeDirectory();
    if (home.empty()) {
        return {};
    }
    // A read error (a folder, a FIFO or a device in place of the file, or a file past the cap) reads
    // as no file rather than throwing or waiting.
    const auto contents
        = linux_text::readFile(std::filesystem::path(home) / ".ssh" / "config", linux_text::smallFileLimit);
    if (!contents) {
        return {};
    }
    // A stray byte (a Latin-1 comment) costs only the characters it spoils, not the whole import.
    return parse(plain_text::repairedUTF8(*contents), home);
}

std::vector<SSHConfigEntry> parse(std::string_view contents)
{
    return parse(contents, currentHomeDirectory());
}

std::vector<SSHConfigEntry> parse(std::string_view contents, const std::string& homeDirectory)
{
    std::vector<SSHConfigEntry> entries;
    Block block;
    for (const auto rawLine : splitLines(contents)) {
        // The comment goes first, so the white space before it is trimmed as well and a line that
        // is only a comment becomes empty.
        const auto line = plain_text::trimmed(withoutComment(rawLine));
        if (line.empty()) {
            continue;
        }
        const auto [rawKey, rawValue] = splitKeyValue(line);
        if (rawKey.empty() || rawValue.empty()) {
            continue;
        }
        // Keywords match in any letter case, so "HostName" and "hostname" are the same.
        const std::string key = plain_text::lowercasedAscii(rawKey);
        const std::string value { withoutOuterQuotes(rawValue) };
        if (key == "host") {
            // The finished block has to be stored before it is reset. At the first Host line it
            // has no aliases and adds nothing.
            close(block, entries);
            block = Block {};
            for (const auto alias : agent_text::splitWhitespace(value)) {
                block.aliases.emplace_back(alias);
            }
        } else if (key == "hostname") {
            // The first value in a block wins, which is also how ssh treats repeated keywords.
            if (block.hostName.empty()) {
                block.hostName = value;
            }
        } else if (key == "user") {
            if (block.user.empty()) {
                block.user = value;
            }
        } else if (key == "port") {
            // Unlike the other keywords, a later valid Port line wins.
            if (const auto port = agent_text::parseInteger<std::int64_t>(value);
                port && *port >= 1 && *port <= 65535) {
                block.port = *port;
            }
        } else if (key == "identityfile") {
            if (block.identityFile.empty()) {
                block.identityFile = expandTilde(value, homeDirectory);
            }
        }
    }
    // No Host line follows the last block, so without this call its aliases would be missing.
    close(block, entries);
    return entries;
}

// "Port=2222", "Port = 2222" and "Port 2222" all give "Port" and "2222".
std::pair<std::string, std::string> splitKeyValue(std::string_view line)
{
    if (const auto equals = line.find('='); equals != std::string_view::npos) {
        return { std::string(plain_text::trimmed(line.substr(0, equals))),
            std::string(plain_text::trimmed(line.substr(equals + 1))) };
    }
    // Split once at the first white-space character; a line of one word has no key and value.
    const auto pieces = agent_text::splitWhitespace(line, 1);
    // The empty pair makes parse skip the line.
    if (pieces.size() < 2) {
        return {};
    }
    return { std::string(pieces[0]), std::string(plain_text::trimmed(pieces[1])) };
}

// Leaves "~name/..." as it is; expandIdentityPath can still resolve that form when the ssh
// arguments are built.
std::string expandTilde(std::string_view path, const std::string& homeDirectory)
{
    if (path == "~") {
        return homeDirectory;
    }
    if (path.starts_with("~/")) {
        return (std::filesystem::path(homeDirectory) / path.substr(2)).string();
    }
    return std::string(path);
}

}

}

// Hashes the same five fields that operator== compares, so equal entries get equal hashes. A field
// left out of the comparison must stay out of here too.
std::size_t std::hash<orvantis::SSHConfigEntry>::operator()(
    const orvantis::SSHConfigEntry& entry) const noexcept
{
    std::size_t seed = 0;
    // The shifted seed makes the order count, so swapping two different field values normally
    // changes the result.
    auto mix
        = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string> {}(entry.alias));
    mix(std::hash<std::string> {}(entry.hostName));
    mix(std::hash<std::string> {}(entry.user));
    mix(std::hash<std::int64_t> {}(entry.port));
    mix(std::hash<std::string> {}(entry.identityFile));
    return seed;
}
