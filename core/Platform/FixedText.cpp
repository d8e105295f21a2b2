/*
 * Limits the NUL search to size, so an unterminated array is not overrun, then repairs the UTF-8.
 */
#include "core/Platform/FixedText.hpp"

#include "core/Formatting/LocalizedText.hpp"
#include "core/Formatting/PlainText.hpp"

#include <cstring>
#include <string_view>

namespace orvantis
{

std::string textFromFixedBuffer(const char* buffer, std::size_t size)
{
    const std::string_view raw(buffer, ::strnlen(buffer, size));
    return plain_text::repairedUTF8(raw);
}

}
