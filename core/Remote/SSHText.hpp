#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvantis
{

// The last `count` user-perceived characters (extended grapheme clusters); never cuts inside one.
std::string lastGraphemes(std::string_view text, std::size_t count);

}
