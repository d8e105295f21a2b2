/*
 * Creates a root-locale ICU character iterator on a thread's first call and keeps the outcome,
 * even a null, for that thread's later calls.
 */
#include "core/Formatting/CharacterBreaks.hpp"

#include <unicode/locid.h>

#include <memory>

namespace orvantis
{

icu::BreakIterator* characterBreakIterator()
{
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    // The thread keeps ownership: callers must not delete the pointer.
    return iterator.get();
}

}
