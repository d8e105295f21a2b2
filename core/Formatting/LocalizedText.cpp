/*
 * Compares, searches and trims UTF-8 text with ICU. Ordering goes through one collator per thread,
 * used both for direct comparison and for sort keys, so the two agree; without a collator both
 * fall back to byte order. Containment uses case folding instead, and the case mappings use the
 * root locale.
 */
#include "core/Formatting/LocalizedText.hpp"

#include <memory>
#include <string_view>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace orvantis::localized_text {

namespace {

// Collators are cloned per thread: compare() on one shared instance is not promised to be thread-safe.
icu::Collator* collator()
{
    // Built on the thread's first call and then kept, so a later change of ICU's default locale
    // does not reach it.
    thread_local std::unique_ptr<icu::Collator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The C and POSIX locales map to en_US_POSIX, whose ordering puts every capital first.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getName()) == "en_US_POSIX") {
            locale = icu::Locale::getRoot();
        }
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(locale, status));
        if (U_FAILURE(status) || !made) {
            // ICU functions return at once when the status passed in already holds a failure, so
            // it must be cleared before the second attempt.
            status = U_ZERO_ERROR;
            made.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (made) {
            // Secondary strength leaves out the case level but keeps accents: "a" equals "A" and
            // differs from "á".
            made->setStrength(icu::Collator::SECONDARY);
        }
        return made;
    }();
    return instance.get();
}

icu::UnicodeString unicode(std::string_view text)
{
    // Ill-formed bytes become U+FFFD here, so they do not survive the conversions built on this.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

int plainCompare(std::string_view a, std::string_view b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}

int compareCaseInsensitive(std::string_view a, std::string_view b)
{
    icu::Collator* c = collator();
    if (c == nullptr) {
        return plainCompare(a, b);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) {
        return plainCompare(a, b);
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::string caseFolded(std::string_view text)
{
    std::string out;
    // Full folding can change the length: "Straße" becomes "strasse", so positions in the result
    // do not map back to the input.
    unicode(text).foldCase().toUTF8String(out);
    return out;
}

bool containsCaseInsensitive(std::string_view haystack, std::string_view needle)
{
    if (needle.empty()) {
        return true;
    }
    return caseFolded(haystack).find(caseFolded(needle)) != std::string::npos;
}

std::string sortKey(std::string_view text)
{
    icu::Collator* c = collator();
    if (c == nullptr) {
        // The raw bytes order just as plainCompare does, which keeps keys and comparisons
        // consistent.
        return std::string(text);
    }
    const icu::UnicodeString source = unicode(text);
    // A first guess that spares short texts a second call. getSortKey returns the needed length
    // even when the key does not fit, so one retry with that size is enough.
    std::string key(64, '\0');
    int32_t length = c->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (length > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = c->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), length);
    }
    // The key ends in a NUL byte that takes no part in the ordering.
    key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return key;
}

std::string lowerCased(std::string_view text)
{
    std::string out;
    // The root locale keeps "I" to "i" even where the user's locale is Turkish.
    unicode(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string upperCased(std::string_view text)
{
    std::string out;
    unicode(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

namespace {

// Walks whole code points inwards from both ends and returns a view into the caller's text, which
// must outlive it.
template <typename IsBlank> std::string_view trimmed(std::string_view text, IsBlank isBlank)
{
    int32_t start = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(text.data(), next, length, c);
        // A negative code point marks an ill-formed sequence; trimming stops there and leaves
        // those bytes in place.
        if (c < 0 || !isBlank(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    // The backward walk is bounded by start, so an all-blank text ends as an empty view.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(text.data(), start, previous, c);
        if (c < 0 || !isBlank(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}

std::string_view trimmedHorizontalSpace(std::string_view text)
{
    // Line breaks are control characters or separators of other categories, so they stay.
    return trimmed(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

}
