#pragma once

#include <optional>
#include <ranges>
#include <string_view>

namespace orvantis {

// Builds an enumeration case from its stored word: an exact, case-sensitive match, else no value.
// Each enumeration with a stored word specialises this beside its rawValue() overload.
template <typename Enum>
std::optional<Enum> fromRawValue(std::string_view word);

// The case among `cases` whose rawValue() is the word: the usual body of a fromRawValue specialisation.
template <std::ranges::input_range Cases>
std::optional<std::ranges::range_value_t<Cases>> caseWithRawValue(const Cases& cases, std::string_view word)
{
    for (const auto candidate : cases) {
        if (rawValue(candidate) == word) {
            return candidate;
        }
    }
    return std::nullopt;
}

}
