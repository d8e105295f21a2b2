#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvantis
{

// Text steps the ssh backend and the config import share; all work on UTF-8.

// UTF-8 with every ill-formed sequence replaced by U+FFFD.
std::string decodeUTF8Lossy(std::string_view bytes);
// Whether the bytes are well-formed UTF-8.
bool isValidUTF8(std::string_view bytes);
// The last `count` user-perceived characters (extended grapheme clusters); never cuts inside one.
std::string lastGraphemes(std::string_view text, std::size_t count);

}
