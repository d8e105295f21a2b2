#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Byte-level text rules every part of the program shares: one trimming rule, one UTF-8 repair, one
// ASCII lower-casing and one path-name rule, so that a text checked in one place is the text used in
// another. Text from outside need not be UTF-8; nothing here assumes it is.
namespace orvantis::plain_text
{

// Byte length of the white space character at `at` (blank, tab, the line breaks and the other Unicode
// White_Space characters written in UTF-8), 0 when there is none.
std::size_t whitespaceLength(std::string_view text, std::size_t at);

// White space and line breaks removed from both ends.
std::string_view trimmed(std::string_view text);

bool isValidUTF8(std::string_view bytes);
// The text with each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

// A-Z mapped to a-z, every other byte kept.
std::string lowercasedAscii(std::string_view text);

// The last component of a path: trailing slashes ignored, "/" for "/" itself, "" for "".
std::string_view lastPathComponent(std::string_view path);

}
