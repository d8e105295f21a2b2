/*
 * Cuts lines of text into pieces and turns them into numbers without trusting their form.
 * splitWhitespace and splitAt share one cutting loop and differ only in the test for a separator;
 * splitKeepingEmpty has its own, since there empty fields count. The number parsers give nothing
 * unless the whole text fits, and the arithmetic stops at the largest value. The pieces are views
 * into the caller's text and must not outlive it.
 */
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

// The cutting rule of every split here: `separatorAt` gives the separator's byte length at a position.
template <typename SeparatorAt>
std::vector<std::string_view> split(std::string_view text, std::size_t maxSplits, SeparatorAt separatorAt)
{
    std::vector<std::string_view> pieces;
    std::size_t pieceStart = 0;
    std::size_t at = 0;
    // With maxSplits 0 nothing is cut, and a non-empty text comes back as one piece, leading
    // separators included.
    if (maxSplits != 0) {
        while (at < text.size()) {
            const std::size_t length = separatorAt(at);
            if (length == 0) {
                ++at;
                continue;
            }
            // An empty stretch, from a leading or repeated separator, adds no piece and does not
            // count towards maxSplits.
            const bool appended = at > pieceStart;
            if (appended) {
                pieces.push_back(text.substr(pieceStart, at - pieceStart));
            }
            at += length;
            pieceStart = at;
            // Stops right behind one separator, so further ones stay in the rest: "a,,b,c" cut at
            // "," with maxSplits 1 gives "a" and ",b,c".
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
    // Created on first use and kept for the life of the process, so the decimal point is a dot
    // whatever locale the program has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}

std::vector<std::string_view> splitWhitespace(std::string_view text, std::size_t maxSplits)
{
    return split(text, maxSplits, [text](std::size_t at) { return whitespaceLength(text, at); });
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
    // There is one field more than there are separators: "a,," gives "a" and two empty fields, and
    // an empty text gives one empty field.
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

bool containsText(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::optional<std::uint64_t> parseMagnitude(std::string_view digits)
{
    // parseInteger removes one sign before it calls this, so a second one, as in "+-5", is refused
    // here.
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
    // strtod skips leading whitespace by itself, so such text has to be refused beforehand.
    if (text.empty() || whitespaceLength(text, 0) != 0 || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // strtod needs a terminating zero, which a view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    // Not-a-number is no reading, and would break every ordering made on it later.
    if (end != copy.c_str() + copy.size() || std::isnan(value)) {
        return std::nullopt;
    }
    // Infinity is let through: "1e999" gives it, and saturatingCount turns it into the largest
    // count.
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
    // Written as a negation because every comparison with NaN is false, so NaN lands here together
    // with zero and the negatives.
    if (!(value > 0)) {
        return 0;
    }
    // The bound is 2^64, which a double holds exactly; the largest count, one less, would be
    // rounded to it. Converting a value this large would be undefined, so the test must come
    // before the cast, which drops the fraction: 2.9 gives 2.
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

}
