#pragma once

#include <cstddef>
#include <string>

namespace orvantis
{

// The text of a fixed character array up to its first NUL (or its end), with invalid UTF-8 replaced
// so that a damaged name never breaks the text code that shows it.
std::string textFromFixedBuffer(const char* buffer, std::size_t size);

}
