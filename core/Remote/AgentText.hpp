#pragma once

#include "core/Formatting/PlainText.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Text rules shared by every reader of the remote agent's output. Lines are bytes: names and
// paths from a remote host need not be UTF-8, and nothing here assumes they are.
namespace orvantis::agent_text
{

inline constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

using plain_text::lastPathComponent;
using plain_text::lowercasedAscii;
using plain_text::trimmed;
using plain_text::whitespaceLength;

// Cuts at every run of whitespace, empty pieces dropped. After `maxSplits` pieces the rest of the
// line, from the character after the whitespace that ended the last piece, is one more piece.
std::vector<std::string_view> splitWhitespace(std::string_view text, std::size_t maxSplits = unlimited);
// The same cut at one given byte.
std::vector<std::string_view> splitAt(
    std::string_view text, char separator, std::size_t maxSplits = unlimited);
// Cuts at every `separator`, empty fields kept.
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator);

bool containsText(std::string_view text, std::string_view part);

// A whole decimal number with an optional sign that fits the type, else nothing.
std::optional<std::uint64_t> parseMagnitude(std::string_view digits);

template <typename Integer> std::optional<Integer> parseInteger(std::string_view text)
{
    static_assert(std::is_integral_v<Integer>);
    if (text.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const auto magnitude = parseMagnitude(text);
    if (!magnitude) {
        return std::nullopt;
    }
    if constexpr (std::is_signed_v<Integer>) {
        const auto limit = static_cast<std::uint64_t>(std::numeric_limits<Integer>::max());
        if (negative && *magnitude != 0) {
            if (*magnitude > limit + 1) {
                return std::nullopt;
            }
            return static_cast<Integer>(-static_cast<Integer>(*magnitude - 1) - 1);
        }
        if (*magnitude > limit) {
            return std::nullopt;
        }
        return static_cast<Integer>(*magnitude);
    } else {
        if (negative && *magnitude != 0) {
            return std::nullopt;
        }
        if (*magnitude > std::numeric_limits<Integer>::max()) {
            return std::nullopt;
        }
        return static_cast<Integer>(*magnitude);
    }
}

template <typename Integer> Integer integerOrZero(std::string_view text)
{
    return parseInteger<Integer>(text).value_or(Integer { 0 });
}

// The whole text read as C's strtod reads it in the "C" locale (whatever the process locale),
// no leading whitespace allowed; else nothing. "nan" gives nothing too.
std::optional<double> parseDouble(std::string_view text);
inline double doubleOrZero(std::string_view text)
{
    return parseDouble(text).value_or(0.0);
}

// Arithmetic on counters that may come from hostile or broken input: saturating, never wrapping.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b);
std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b);
// A non-negative double converted to an unsigned count: NaN and negatives give 0, too large saturates.
std::uint64_t saturatingCount(double value);

}
