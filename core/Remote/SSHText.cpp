#include "core/Remote/SSHText.hpp"

#include "core/Formatting/LocalizedText.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orvantis
{

namespace
{

// The code point starting at `offset`, or -1 when ill-formed.
UChar32 codePointAt(std::string_view text, std::int32_t& offset)
{
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset,
        static_cast<std::int32_t>(text.size()), c);
    return c;
}

}

std::string decodeUTF8Lossy(std::string_view bytes)
{
    // Nearly every line is well-formed: a plain copy spares the round trip through UTF-16.
    return isValidUTF8(bytes) ? std::string(bytes) : localized_text::repairedUTF8(bytes);
}

bool isValidUTF8(std::string_view bytes)
{
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(bytes.size());
    while (offset < length) {
        if (codePointAt(bytes, offset) < 0) {
            return false;
        }
    }
    return true;
}

std::string lastGraphemes(std::string_view text, std::size_t count)
{
    const auto unicode
        = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return std::string(text);
    }
    breaks->setText(unicode);
    std::int32_t boundary = breaks->last();
    std::size_t taken = 0;
    while (taken < count) {
        const std::int32_t previous = breaks->previous();
        if (previous == icu::BreakIterator::DONE) {
            return std::string(text);
        }
        boundary = previous;
        ++taken;
    }
    std::string out;
    unicode.tempSubString(boundary).toUTF8String(out);
    return out;
}

}
