/*
 * Creates, reads, writes and hashes 16-byte identifiers. parse and text use the same byte order,
 * so parsing the output of text restores the same value. Only random sets version and variant
 * bits; parse accepts other values there.
 */
#include "core/Models/UUID.hpp"

#include <fmt/format.h>
#include <random>

namespace orvantis
{

namespace
{

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}

UUID UUID::random()
{
    std::random_device device;
    UUID id;
    // Each 32-bit word fills four bytes, lowest first.
    for (std::size_t i = 0; i < id.bytes.size(); i += 4) {
        const std::uint32_t word = device();
        for (std::size_t j = 0; j < 4; ++j) {
            id.bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
        }
    }
    // Marks version 4 in the high half: 0xAB becomes 0x4B. The next line sets the top bits to 10,
    // so 0xFF becomes 0xBF.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text)
{
    // This check also keeps text[i + 1] in range: the last pair starts at 34.
    if (text.size() != 36) {
        return std::nullopt;
    }
    UUID id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        id.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

std::string UUID::text() const
{
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        out += fmt::format("{:02X}", bytes[i]);
    }
    return out;
}

}

std::size_t std::hash<orvantis::UUID>::operator()(const orvantis::UUID& id) const noexcept
{
    std::size_t seed = 0;
    for (auto byte : id.bytes) {
        // Unsigned overflow wraps harmlessly.
        seed = seed * 131 + byte;
    }
    return seed;
}
