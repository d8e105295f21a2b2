#include "core/Formatting/Formatters.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <vector>

namespace orvantis::Formatters
{

namespace
{

constexpr double kibibyte = 1024.0;
constexpr double mebibyte = 1048576.0;
constexpr double gibibyte = 1073741824.0;
constexpr double tebibyte = 1099511627776.0;

// A double has at most 1074 binary fraction digits, so every digit past that is a zero anyway;
// the cap keeps an absurd count from asking for gigabytes of text.
constexpr int maximumDecimals = 1074;

std::string fixed(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, maximumDecimals);
    // 309 integer digits, a sign, a point and the fraction.
    std::vector<char> buffer(static_cast<std::size_t>(decimals) + 320);
    const auto result = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string withSeparator(std::string text, ResolvedLanguage language)
{
    if (language == ResolvedLanguage::pl) {
        std::replace(text.begin(), text.end(), '.', ',');
    }
    return text;
}

// "%.2f" with the Polish comma, as the GB and TB steps print it.
std::string twoDecimals(double value, ResolvedLanguage language)
{
    return withSeparator(fixed(value, 2), language);
}

// Negative values count as zero; -0.0 is folded too so no text shows a minus sign.
double nonNegative(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

}

std::string decimal(double value, int decimals, ResolvedLanguage language)
{
    if (!std::isfinite(value)) {
        value = 0;
    }
    std::string text = fixed(value, decimals);
    return decimals >= 1 ? withSeparator(std::move(text), language) : text;
}

std::string bytes(std::uint64_t value, ResolvedLanguage language)
{
    const double size = static_cast<double>(value);
    if (value < 1024) {
        return fmt::format("{} B", value);
    }
    if (value < 1048576) {
        return decimal(size / kibibyte, 0, language) + " KB";
    }
    if (value < 104857600) {
        return decimal(size / mebibyte, 1, language) + " MB";
    }
    if (value < 1073741824) {
        return decimal(size / mebibyte, 0, language) + " MB";
    }
    if (value < 1099511627776) {
        return twoDecimals(size / gibibyte, language) + " GB";
    }
    return twoDecimals(size / tebibyte, language) + " TB";
}

std::string bytesPerSecond(double value, ResolvedLanguage language)
{
    value = nonNegative(value);
    if (value < kibibyte) {
        // std::round takes halves away from zero, unlike the fixed-point steps above it.
        return fmt::format("{} B/s", static_cast<std::int64_t>(std::round(value)));
    }
    if (value < mebibyte) {
        return decimal(value / kibibyte, 0, language) + " KB/s";
    }
    if (value < 104857600.0) {
        return decimal(value / mebibyte, 1, language) + " MB/s";
    }
    if (value < gibibyte) {
        return decimal(value / mebibyte, 0, language) + " MB/s";
    }
    return twoDecimals(value / gibibyte, language) + " GB/s";
}

std::string percent(double value, int decimals, ResolvedLanguage language)
{
    return decimal(nonNegative(value), decimals, language) + "%";
}

std::string temperature(double value, int decimals, ResolvedLanguage language)
{
    return decimal(value, decimals, language) + " °C";
}

std::string gigabytes(std::uint64_t value, int decimals, ResolvedLanguage language)
{
    return decimal(gigabytesNumber(value), decimals, language) + " GB";
}

double gigabytesNumber(std::uint64_t value)
{
    return static_cast<double>(value) / gibibyte;
}

double megabytesNumber(std::uint64_t value)
{
    return static_cast<double>(value) / mebibyte;
}

std::string uptime(Instant since, Instant now, ResolvedLanguage language)
{
    const auto elapsed
        = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - since).count(), 0);
    const std::int64_t days = elapsed / 86400;
    const std::int64_t hours = (elapsed % 86400) / 3600;
    const std::int64_t minutes = (elapsed % 3600) / 60;
    const std::int64_t seconds = elapsed % 60;
    const std::string_view hourLetter = localized(language, "g", "h");
    if (elapsed >= 86400) {
        return fmt::format("{}d {}{} {}m", days, hours, hourLetter, minutes);
    }
    if (elapsed >= 3600) {
        return fmt::format("{}{} {}m {}s", hours, hourLetter, minutes, seconds);
    }
    return fmt::format("{}m {}s", minutes, seconds);
}

std::string duration(double seconds, ResolvedLanguage language)
{
    seconds = nonNegative(seconds);
    if (seconds < 60) {
        return withSeparator(fixed(seconds, 1), language) + " s";
    }
    // Beyond the 64-bit range the text would be meaningless; saturate instead of overflowing.
    constexpr double largest = 9.2e18;
    const auto whole = static_cast<std::int64_t>(std::min(std::trunc(seconds), largest));
    if (whole < 3600) {
        return fmt::format("{}:{:02}", whole / 60, whole % 60);
    }
    return fmt::format("{}:{:02}:{:02}", whole / 3600, (whole % 3600) / 60, whole % 60);
}

}
