/*
 * Parses, prints and orders version numbers. Text is reduced to two or three numeric pieces before
 * the constructor builds the value, so parsed and directly given numbers pass through the same
 * clamp at zero. The order compares the triple first and turns to the build numbers only when the
 * triples are equal.
 */
#include "core/Updates/AppVersion.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <charconv>
#include <fmt/format.h>
#include <vector>

namespace orvantis
{

namespace
{

std::int64_t notNegative(std::int64_t value)
{
    return value < 0 ? 0 : value;
}

// Whole-text decimal integer with one optional leading "+" or "-".
std::optional<std::int64_t> parseWhole(std::string_view piece)
{
    // from_chars takes a leading "-" but no "+", so the plus is removed here. Without the second
    // check "+-3" would pass as -3.
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
        if (piece.starts_with('-') || piece.starts_with('+')) {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto* end = piece.data() + piece.size();
    const auto [ptr, ec] = std::from_chars(piece.data(), end, value);
    // Stopping before the end rejects "3a", and a number too large for 64 bits comes back as an
    // error.
    if (piece.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

}

AppVersion::AppVersion(std::int64_t major, std::int64_t minor, std::int64_t patch, std::int64_t buildNumber)
    : major(notNegative(major))
    , minor(notNegative(minor))
    , patch(notNegative(patch))
    , buildNumber(notNegative(buildNumber))
{
}

std::optional<AppVersion> AppVersion::parse(std::string_view text, std::int64_t buildNumber)
{
    text = plain_text::trimmed(text);
    if (text.starts_with('v') || text.starts_with('V')) {
        text.remove_prefix(1);
    }
    // Everything from the first dash goes, so "2.0.1-beta.3" is read as 2.0.1, while "-1.2" leaves
    // nothing and is absent.
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        text = text.substr(0, dash);
    }
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const auto dot = text.find('.');
        const auto piece = text.substr(0, dot);
        // Empty pieces don't count: "1..2" yields 1 and 2, which becomes 1.2.0.
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    if (pieces.size() < 2 || pieces.size() > 3) {
        return std::nullopt;
    }
    // A missing third piece keeps its zero, so "v1.4" becomes 1.4.0.
    std::int64_t values[3] = { 0, 0, 0 };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto value = parseWhole(pieces[i]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    return AppVersion(values[0], values[1], values[2], buildNumber);
}

std::string AppVersion::shortString() const
{
    return fmt::format("{}.{}.{}", major, minor, patch);
}

std::string AppVersion::description() const
{
    return buildNumber < 1 ? shortString() : fmt::format("{} ({})", shortString(), buildNumber);
}

bool operator<(const AppVersion& a, const AppVersion& b)
{
    if (a.major != b.major) {
        return a.major < b.major;
    }
    if (a.minor != b.minor) {
        return a.minor < b.minor;
    }
    if (a.patch != b.patch) {
        return a.patch < b.patch;
    }
    // Builds decide only when both sides have one: 1.4.0 (7) is older than 1.4.0 (9), but 1.4.0
    // without a build is not older than either.
    return a.buildNumber >= 1 && b.buildNumber >= 1 && a.buildNumber < b.buildNumber;
}

}
