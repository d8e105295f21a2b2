#pragma once

#include <optional>
#include <string_view>

namespace orvantis {

// Builds an enumeration case from its stored word: an exact, case-sensitive match, else no value.
// Each enumeration with a stored word specialises this beside its rawValue() overload.
template <typename Enum>
std::optional<Enum> fromRawValue(std::string_view word);

}
