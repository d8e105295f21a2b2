#include "core/Platform/FixedText.hpp"

#include <unicode/unistr.h>

#include <cstring>
#include <string_view>

namespace orvantis
{

std::string textFromFixedBuffer(const char* buffer, std::size_t size)
{
    const std::string_view raw(buffer, ::strnlen(buffer, size));
    std::string repaired;
    icu::UnicodeString::fromUTF8(icu::StringPiece(raw.data(), static_cast<std::int32_t>(raw.size())))
        .toUTF8String(repaired);
    return repaired;
}

}
