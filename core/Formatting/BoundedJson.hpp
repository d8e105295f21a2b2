#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace orvantis::bounded_json {

// Far beyond any real document of ours or of a peer; a deeper one is hostile or broken.
inline constexpr std::size_t maxNesting = 64;

// True when no array or object in the text is nested deeper than `limit` (strings are skipped).
// One pass without allocation, so a hostile text costs only its length.
bool nestingWithin(std::string_view text, std::size_t limit = maxNesting);

// The parsed document; discarded (is_discarded()) when the text is not JSON or nests too deep.
nlohmann::json parse(std::string_view text);

}
