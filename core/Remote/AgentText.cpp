#include "core/Remote/AgentText.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace orvantis::agent_text
{
namespace
{

enum class SpaceKind { none, blank, lineBreak };

struct SpaceAt {
    SpaceKind kind = SpaceKind::none;
    std::size_t length = 0;
};

unsigned char byteAt(std::string_view text, std::size_t at)
{
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// Blanks are the Unicode space separators and the tab; line breaks are LF, VT, FF, CR, NEL, LS, PS.
SpaceAt spaceAt(std::string_view text, std::size_t at)
{
    const unsigned char first = byteAt(text, at);
    switch (first) {
    case ' ':
    case '\t':
        return { SpaceKind::blank, 1 };
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return { SpaceKind::lineBreak, 1 };
    case 0xC2:
        if (byteAt(text, at + 1) == 0x85) {
            return { SpaceKind::lineBreak, 2 };
        }
        if (byteAt(text, at + 1) == 0xA0) {
            return { SpaceKind::blank, 2 };
        }
        return {};
    case 0xE1:
        if (byteAt(text, at + 1) == 0x9A && byteAt(text, at + 2) == 0x80) {
            return { SpaceKind::blank, 3 };
        }
        return {};
    case 0xE2: {
        const unsigned char second = byteAt(text, at + 1);
        const unsigned char third = byteAt(text, at + 2);
        if (second == 0x80 && ((third >= 0x80 && third <= 0x8A) || third == 0xAF)) {
            return { SpaceKind::blank, 3 };
        }
        if (second == 0x80 && (third == 0xA8 || third == 0xA9)) {
            return { SpaceKind::lineBreak, 3 };
        }
        if (second == 0x81 && third == 0x9F) {
            return { SpaceKind::blank, 3 };
        }
        return {};
    }
    case 0xE3:
        if (byteAt(text, at + 1) == 0x80 && byteAt(text, at + 2) == 0x80) {
            return { SpaceKind::blank, 3 };
        }
        return {};
    default:
        return {};
    }
}

// Length of a space of an allowed kind that ends exactly at `end`, 0 when there is none.
std::size_t spaceEndingAt(std::string_view text, std::size_t end, bool lineBreaksToo)
{
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        const SpaceAt space = spaceAt(text, end - length);
        if (space.length == length
            && (space.kind == SpaceKind::blank || (lineBreaksToo && space.kind == SpaceKind::lineBreak))) {
            return length;
        }
    }
    return 0;
}

std::string_view trim(std::string_view text, bool lineBreaksToo)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const SpaceAt space = spaceAt(text, begin);
        if (space.kind == SpaceKind::none || (space.kind == SpaceKind::lineBreak && !lineBreaksToo)) {
            break;
        }
        begin += space.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = spaceEndingAt(text, end, lineBreaksToo);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(begin, end - begin);
}

// The cutting rule of every split here: `separatorAt` gives the separator's byte length at a position.
template <typename SeparatorAt>
std::vector<std::string_view> split(std::string_view text, std::size_t maxSplits, SeparatorAt separatorAt)
{
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    std::size_t at = 0;
    if (maxSplits != 0) {
        while (at < text.size()) {
            const std::size_t length = separatorAt(at);
            if (length == 0) {
                ++at;
                continue;
            }
            const bool appended = at > pieceStart;
            if (appended) {
                pieces.push_back(text.substr(pieceStart, at - pieceStart));
            }
            at += length;
            pieceStart = at;
            if (appended && pieces.size() == maxSplits) {
                break;
            }
        }
    }
    if (pieceStart < text.size()) {
        pieces.push_back(text.substr(pieceStart));
    }
    return pieces;
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}

std::size_t whitespaceLength(std::string_view text, std::size_t at)
{
    return spaceAt(text, at).length;
}

std::vector<std::string_view> splitWhitespace(std::string_view text, std::size_t maxSplits)
{
    return split(text, maxSplits, [text](std::size_t at) { return spaceAt(text, at).length; });
}

std::vector<std::string_view> splitAt(std::string_view text, char separator, std::size_t maxSplits)
{
    return split(text, maxSplits,
        [text, separator](std::size_t at) -> std::size_t { return text[at] == separator ? 1 : 0; });
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

std::string_view trimmed(std::string_view text)
{
    return trim(text, false);
}

std::string_view trimmedWithLineBreaks(std::string_view text)
{
    return trim(text, true);
}

std::string lowercasedAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool containsText(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::string_view lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::uint64_t> parseMagnitude(std::string_view digits)
{
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseDouble(std::string_view text)
{
    if (text.empty() || whitespaceLength(text, 0) != 0 || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    // Not-a-number is no reading, and would break every ordering made on it later.
    if (end != copy.c_str() + copy.size() || std::isnan(value)) {
        return std::nullopt;
    }
    return value;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint64_t saturatingMultiply(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

std::uint64_t saturatingCount(double value)
{
    if (!(value > 0)) {
        return 0;
    }
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

}
