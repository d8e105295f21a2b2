#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis
{

// A 128-bit identifier; text form is 8-4-4-4-12 hexadecimal digits.
struct UUID {
    std::array<std::uint8_t, 16> bytes {};

    static UUID random();
    // Either case is accepted; anything else gives no value.
    static std::optional<UUID> parse(std::string_view text);
    // Upper-case text form.
    std::string text() const;
    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;
};

}

template <> struct std::hash<orvantis::UUID> {
    std::size_t operator()(const orvantis::UUID& id) const noexcept;
};
