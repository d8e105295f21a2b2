#pragma once

#include <unicode/brkiter.h>

namespace orvantis
{

// ICU's user-perceived character (grapheme) iterator, one per thread: creating one loads ICU's rules.
// Null when ICU cannot provide it; callers then fall back to code points.
icu::BreakIterator* characterBreakIterator();

}
