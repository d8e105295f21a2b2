/*
 * Handles text as bytes, without a locale. White space is recognised from its UTF-8 encoding by
 * one function, which trimming uses from both ends. UTF-8 repair validates first and goes through
 * ICU only for ill-formed text. The trimming and path functions return views into the caller's
 * text, while repair and lower-casing return new strings.
 */
#include "core/Formatting/PlainText.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orvantis::plain_text
{

namespace
{

unsigned char byteAt(std::string_view text, std::size_t at)
{
    // Zero matches none of the bytes tested below, so a sequence cut off at the end of the text is
    // no white space and callers need no bounds checks.
    return at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
}

// Length of a white space character that ends exactly at `end`, 0 when there is none.
std::size_t whitespaceEndingAt(std::string_view text, std::size_t end)
{
    // The start of the last character is unknown, so one, two and three bytes are tried. For E3 80
    // 80 the first two tries begin at a continuation byte and give 0; the third gives 3.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        if (whitespaceLength(text, end - length) == length) {
            return length;
        }
    }
    return 0;
}

}

// Unicode White_Space: U+0009-000D, U+0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
std::size_t whitespaceLength(std::string_view text, std::size_t at)
{
    const unsigned char first = byteAt(text, at);
    switch (first) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return 1;
    case 0xC2:
        return byteAt(text, at + 1) == 0x85 || byteAt(text, at + 1) == 0xA0 ? 2 : 0;
    case 0xE1:
        return byteAt(text, at + 1) == 0x9A && byteAt(text, at + 2) == 0x80 ? 3 : 0;
    case 0xE2: {
        const unsigned char second = byteAt(text, at + 1);
        const unsigned char third = byteAt(text, at + 2);
        // E2 80 followed by 80 to 8A is U+2000-200A; A8, A9 and AF give U+2028, U+2029 and U+202F.
        if (second == 0x80
            && ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF)) {
            return 3;
        }
        return second == 0x81 && third == 0x9F ? 3 : 0;
    }
    case 0xE3:
        return byteAt(text, at + 1) == 0x80 && byteAt(text, at + 2) == 0x80 ? 3 : 0;
    default:
        return 0;
    }
}

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    // Ends by itself at the end of the text, where the length is 0.
    while (const std::size_t length = whitespaceLength(text, begin)) {
        begin += length;
    }
    std::size_t end = text.size();
    // Stopping at begin keeps the subtraction below from wrapping when the whole text is blank.
    while (end > begin) {
        const std::size_t length = whitespaceEndingAt(text, end);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    return text.substr(begin, end - begin);
}

bool isValidUTF8(std::string_view bytes)
{
    std::int32_t offset = 0;
    // ICU's macro counts in 32-bit signed offsets, so the length is capped.
    const auto length = static_cast<std::int32_t>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max()));
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(bytes.data()), offset, length, c);
        if (c < 0) {
            return false;
        }
    }
    // A text longer than the cap was not checked to its end and so does not count as valid.
    return static_cast<std::size_t>(length) == bytes.size();
}

std::string repairedUTF8(std::string_view bytes)
{
    // Nearly every text is well-formed: a plain copy spares the round trip through UTF-16.
    if (isValidUTF8(bytes)) {
        return std::string(bytes);
    }
    const auto clamped = std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max());
    std::string repaired;
    // The conversion to UTF-16 puts U+FFFD in place of ill-formed sequences; converting back gives
    // well-formed UTF-8.
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<std::int32_t>(clamped)))
        .toUTF8String(repaired);
    return repaired;
}

std::string lowercasedAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        // Bytes of multi-byte UTF-8 characters lie outside this range, so such characters pass
        // unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string_view lastPathComponent(std::string_view path)
{
    // Keeps at least one character, so "//" shrinks to "/" and an empty path never reaches back().
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    // "/a/b/" has become "/a/b" by now and gives "b"; a path without a slash is returned whole.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}
