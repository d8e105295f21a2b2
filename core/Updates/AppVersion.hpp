#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvantis
{

// A version number with an optional build number (0 = none). None of the four values is negative.
struct AppVersion {
    AppVersion() = default;
    AppVersion(std::int64_t major, std::int64_t minor, std::int64_t patch, std::int64_t buildNumber = 0);

    // "v1.4", "2.0.1-beta.3", "1..2": absent when the text is not a version.
    static std::optional<AppVersion> parse(std::string_view text, std::int64_t buildNumber);

    std::string shortString() const;
    std::string description() const;

    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;
    std::int64_t buildNumber = 0;

    friend bool operator==(const AppVersion&, const AppVersion&) = default;
    // Not a strict weak order: equal triples with a missing build number are neither older nor newer,
    // yet unequal. Never sort with it.
    friend bool operator<(const AppVersion& a, const AppVersion& b);
    friend bool operator>(const AppVersion& a, const AppVersion& b) { return b < a; }
    friend bool operator<=(const AppVersion& a, const AppVersion& b) { return !(b < a); }
    friend bool operator>=(const AppVersion& a, const AppVersion& b) { return !(a < b); }
};

}
