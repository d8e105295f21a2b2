#pragma once

#include "core/Localization/AppLanguage.hpp"
#include "core/Models/Instant.hpp"

#include <cstdint>
#include <string>

// Display texts for sizes, rates, percentages, temperatures, uptimes and durations. Numbers never go
// through the C locale: a Polish text writes a decimal comma, an English one a point, neither groups digits.
namespace orvantis::Formatters
{

std::string bytes(std::uint64_t value, ResolvedLanguage language);
std::string bytesPerSecond(double value, ResolvedLanguage language);
// Fixed-point text like printf's "%.Nf" (correctly rounded, ties to even on the binary value).
std::string decimal(double value, int decimals, ResolvedLanguage language);
std::string percent(double value, int decimals, ResolvedLanguage language);
std::string temperature(double value, int decimals, ResolvedLanguage language);
std::string gigabytes(std::uint64_t value, int decimals, ResolvedLanguage language);
double gigabytesNumber(std::uint64_t value);
double megabytesNumber(std::uint64_t value);
std::string uptime(Instant since, Instant now, ResolvedLanguage language);
std::string duration(double seconds, ResolvedLanguage language);

}
