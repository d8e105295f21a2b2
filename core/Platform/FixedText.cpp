#include "core/Platform/FixedText.hpp"

#include "core/Formatting/LocalizedText.hpp"

#include <cstring>
#include <string_view>

namespace orvantis
{

std::string textFromFixedBuffer(const char* buffer, std::size_t size)
{
    const std::string_view raw(buffer, ::strnlen(buffer, size));
    return localized_text::repairedUTF8(raw);
}

}
