/*
 * Cuts the tail off a UTF-8 text by converting it to UTF-16 and letting ICU's character iterator
 * step back from the end.
 */
#include "core/Remote/SSHText.hpp"

#include <memory>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace orvantis
{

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
    // Each step back passes one cluster. Running out of boundaries means the text is shorter than
    // asked and is returned whole; a count of 0 gives an empty string.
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
