#pragma once

#include <string>
#include <string_view>

namespace orvantis {

// Locale-aware, case-insensitive text rules of the user's current locale (ICU's default locale,
// taken from the environment). Letter case is ignored; diacritics count.
namespace localized_text {

// -1, 0 or 1, like a three-way comparison; 0 for texts that differ only in letter case.
int compareCaseInsensitive(std::string_view a, std::string_view b);

// Whether `haystack` contains `needle` once both are case-folded.
bool containsCaseInsensitive(std::string_view haystack, std::string_view needle);

// A byte string whose plain ordering equals compareCaseInsensitive; for sorting many texts.
std::string sortKey(std::string_view text);

// Case-folded UTF-8, for repeated containment tests against one needle.
std::string caseFolded(std::string_view text);

// Unicode case mappings independent of the user's locale.
std::string lowerCased(std::string_view text);
std::string upperCased(std::string_view text);

// Trims tabs and space separators (NBSP and ideographic space too), never line breaks.
std::string_view trimmedHorizontalSpace(std::string_view text);

}

}
