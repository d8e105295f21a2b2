/*
 * Checks the texts that Formatters builds for sizes, rates, percentages, temperatures, uptimes and
 * durations in English and Polish. One table lists the expected string for both languages, and a
 * second check compares decimal with the printf program as an independent reference. Both live in
 * helper functions so that they can run again after the process has switched to a Polish locale.
 * That second run shows that the language argument, not the process locale, decides the decimal
 * separator.
 */
#include "core/Formatting/Formatters.hpp"

#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace orvantis;
using std::chrono::seconds;

namespace
{

constexpr auto pl = ResolvedLanguage::pl;
constexpr auto en = ResolvedLanguage::en;
constexpr double inf = std::numeric_limits<double>::infinity();
// std::nan is not constexpr, so this one can only be const.
const double nan = std::nan("");

// One formatter call with the language left open, so the same entry can be rendered in both
// languages and compared with its two texts.
struct Case {
    std::string name;
    std::function<std::string(ResolvedLanguage)> format;
    std::string english;
    std::string polish;
};

// Sizes count in steps of 1024, and the unit and the number of decimals are chosen before
// rounding. So 1048575 stays in KB and prints as "1024 KB", and 104857599, one byte short of 100
// MB, prints as "100.0 MB" where 104857600 gives "100 MB". TB is the largest size unit: the
// maximum 64-bit value, about 2^64 / 2^40, prints as 16777216.00 TB.
std::vector<Case> exampleTable()
{
    using namespace Formatters;
    const Instant start {};
    // Turns a number of seconds into a start and an end. A negative number puts the end before the
    // start, which uptime has to show as zero.
    const auto span = [start](std::int64_t s) { return std::pair { start, start + seconds(s) }; };
    auto since = [&](std::int64_t s, ResolvedLanguage l) { return uptime(span(s).first, span(s).second, l); };
    // Rates stop at GB/s and round plain bytes half away from zero (2.5 gives 3), while KB ties go
    // to even (2560 / 1024 = 2.5 gives 2). Negative or non-finite rates become zero. Percentages
    // are held at zero from below but may pass 100. Uptimes of a day or more drop the seconds.
    // Durations switch to the clock form at 60 s, judged before rounding, so 59.96 prints as "60.0
    // s"; the clock form cuts fractions, so 3599.9 prints as "59:59".
    return {
        { "bytes 0", [](auto l) { return bytes(0, l); }, "0 B", "0 B" },
        { "bytes 1023", [](auto l) { return bytes(1023, l); }, "1023 B", "1023 B" },
        { "bytes 1024", [](auto l) { return bytes(1024, l); }, "1 KB", "1 KB" },
        { "bytes 1536 ties to even", [](auto l) { return bytes(1536, l); }, "2 KB", "2 KB" },
        { "bytes 2560 ties to even", [](auto l) { return bytes(2560, l); }, "2 KB", "2 KB" },
        { "bytes 1048575", [](auto l) { return bytes(1048575, l); }, "1024 KB", "1024 KB" },
        { "bytes 1048576", [](auto l) { return bytes(1048576, l); }, "1.0 MB", "1,0 MB" },
        { "bytes 104857599", [](auto l) { return bytes(104857599, l); }, "100.0 MB", "100,0 MB" },
        { "bytes 104857600", [](auto l) { return bytes(104857600, l); }, "100 MB", "100 MB" },
        { "bytes 1 GiB", [](auto l) { return bytes(1073741824, l); }, "1.00 GB", "1,00 GB" },
        { "bytes 2^40", [](auto l) { return bytes(1099511627776ULL, l); }, "1.00 TB", "1,00 TB" },
        { "bytes max", [](auto l) { return bytes(std::numeric_limits<std::uint64_t>::max(), l); },
            "16777216.00 TB", "16777216,00 TB" },
        { "rate -5", [](auto l) { return bytesPerSecond(-5, l); }, "0 B/s", "0 B/s" },
        { "rate inf", [](auto l) { return bytesPerSecond(inf, l); }, "0 B/s", "0 B/s" },
        { "rate nan", [](auto l) { return bytesPerSecond(nan, l); }, "0 B/s", "0 B/s" },
        { "rate 0.5 half away", [](auto l) { return bytesPerSecond(0.5, l); }, "1 B/s", "1 B/s" },
        { "rate 2.5 half away", [](auto l) { return bytesPerSecond(2.5, l); }, "3 B/s", "3 B/s" },
        { "rate 1023.6", [](auto l) { return bytesPerSecond(1023.6, l); }, "1024 B/s", "1024 B/s" },
        { "rate 2560 ties to even", [](auto l) { return bytesPerSecond(2560, l); }, "2 KB/s", "2 KB/s" },
        { "rate 1.5 MiB", [](auto l) { return bytesPerSecond(1572864, l); }, "1.5 MB/s", "1,5 MB/s" },
        { "rate 200 MiB", [](auto l) { return bytesPerSecond(209715200, l); }, "200 MB/s", "200 MB/s" },
        { "rate 2^40", [](auto l) { return bytesPerSecond(1099511627776.0, l); }, "1024.00 GB/s",
            "1024,00 GB/s" },
        { "percent -3 0", [](auto l) { return percent(-3, 0, l); }, "0%", "0%" },
        { "percent -3 1", [](auto l) { return percent(-3, 1, l); }, "0.0%", "0,0%" },
        { "percent 150", [](auto l) { return percent(150, 0, l); }, "150%", "150%" },
        { "percent 42.5", [](auto l) { return percent(42.5, 1, l); }, "42.5%", "42,5%" },
        { "temperature -4.5", [](auto l) { return temperature(-4.5, 1, l); }, "-4.5 °C", "-4,5 °C" },
        { "temperature nan", [&](auto l) { return temperature(nan, 0, l); }, "0 °C", "0 °C" },
        { "decimal 3", [](auto l) { return decimal(3.14159, 3, l); }, "3.142", "3,142" },
        { "decimal -1", [](auto l) { return decimal(2.5, -1, l); }, "2", "2" },
        { "decimal 0 ties to even", [](auto l) { return decimal(0.5, 0, l); }, "0", "0" },
        { "decimal 1e21", [](auto l) { return decimal(1e21, 0, l); }, "1000000000000000000000",
            "1000000000000000000000" },
        { "gigabytes", [](auto l) { return gigabytes(3221225472ULL, 1, l); }, "3.0 GB", "3,0 GB" },
        { "gigabytes tiny", [](auto l) { return gigabytes(1024, 0, l); }, "0 GB", "0 GB" },
        { "uptime negative", [&](auto l) { return since(-5, l); }, "0m 0s", "0m 0s" },
        { "uptime 59", [&](auto l) { return since(59, l); }, "0m 59s", "0m 59s" },
        { "uptime hour", [&](auto l) { return since(3600, l); }, "1h 0m 0s", "1g 0m 0s" },
        { "uptime hms", [&](auto l) { return since(4 * 3600 + 5 * 60 + 6, l); }, "4h 5m 6s", "4g 5m 6s" },
        { "uptime day", [&](auto l) { return since(86400, l); }, "1d 0h 0m", "1d 0g 0m" },
        { "uptime dhm", [&](auto l) { return since(3 * 86400 + 4 * 3600 + 5 * 60 + 59, l); }, "3d 4h 5m",
            "3d 4g 5m" },
        { "duration -1", [](auto l) { return duration(-1, l); }, "0.0 s", "0,0 s" },
        { "duration nan", [&](auto l) { return duration(nan, l); }, "0.0 s", "0,0 s" },
        { "duration 0", [](auto l) { return duration(0, l); }, "0.0 s", "0,0 s" },
        { "duration 12.5", [](auto l) { return duration(12.5, l); }, "12.5 s", "12,5 s" },
        { "duration 59.96", [](auto l) { return duration(59.96, l); }, "60.0 s", "60,0 s" },
        { "duration 60", [](auto l) { return duration(60, l); }, "1:00", "1:00" },
        { "duration 125", [](auto l) { return duration(125, l); }, "2:05", "2:05" },
        { "duration 3599.9", [](auto l) { return duration(3599.9, l); }, "59:59", "59:59" },
        { "duration 3725", [](auto l) { return duration(3725, l); }, "1:02:05", "1:02:05" },
        { "duration 90061", [](auto l) { return duration(90061, l); }, "25:01:01", "25:01:01" },
    };
}

// The checks are non-fatal and carry the entry's name, so one run reports each wrong entry in
// either language.
void expectExampleTable()
{
    for (const auto& entry : exampleTable()) {
        EXPECT_EQ(entry.format(en), entry.english) << entry.name;
        EXPECT_EQ(entry.format(pl), entry.polish) << entry.name;
    }
}

// Runs coreutils printf under the C locale. The value goes in as an exact hexadecimal float so printf
// rounds the same binary value the formatter saw.
std::string cPrintf(double value, int decimals)
{
    std::array<char, 64> hex {};
    // std::to_chars writes hexadecimal without a "0x" prefix, and a sign would have to stand
    // before that prefix. The digits are therefore made from the absolute value and both parts are
    // added by hand: -2.5 becomes "-0x1.4p+1".
    const auto end
        = std::to_chars(hex.data(), hex.data() + hex.size(), std::fabs(value), std::chars_format::hex).ptr;
    const std::string argument = (std::signbit(value) ? "-0x" : "0x") + std::string(hex.data(), end);
    // LC_ALL=C fixes the period as separator whatever locale the test process uses. A failed run
    // returns a text that matches no number, so it shows up as a mismatch.
    return test::programOutput({ "printf", "%." + std::to_string(decimals) + "f", argument }, { "LC_ALL=C" })
        .value_or("<printf failed>");
}

// Values whose rounding differs between naive decimal rounding and the binary value, plus exact ties.
const std::vector<double> decimalRuleValues { 0.5, 1.5, 2.5, -0.5, -2.5, 0.125, 0.375, 2.675, 1.005, 0.05,
    0.15, 0.25, 0.35, 1234567.891, 99.95, 99.94999, -4.45, 1e-7, 123456789012345.5, 0.0, 1023.5, 4.35,
    59.96 };

// The stored binary value decides the rounding: 2.675 is held slightly below that, so two decimals
// must give 2.67. The sign of a value that rounds to zero is kept as printf does, so -0.5 without
// decimals is "-0".
void expectDecimalsMatchPrintf(ResolvedLanguage language)
{
    for (double value : decimalRuleValues) {
        for (int decimals : { 0, 1, 2, 3, 7 }) {
            std::string expected = cPrintf(value, decimals);
            // printf knows nothing of the language argument, so its period is exchanged here for
            // Polish. Without decimals there is no separator to exchange.
            if (decimals >= 1 && language == ResolvedLanguage::pl) {
                std::replace(expected.begin(), expected.end(), '.', ',');
            }
            EXPECT_EQ(Formatters::decimal(value, decimals, language), expected)
                << value << " with " << decimals << " decimals";
        }
    }
}

class PolishLocale : public ::testing::Test
{
protected:
    // The locale is process-wide. TearDown also runs when a fatal assertion leaves the test early,
    // so later tests do not inherit the Polish locale.
    void TearDown() override { test::restoreCLocale(); }
};

}

TEST(Formatters, ExampleTableInBothLanguages)
{
    expectExampleTable();
}

TEST(Formatters, DecimalRoundsLikeCPrintf)
{
    expectDecimalsMatchPrintf(en);
    expectDecimalsMatchPrintf(pl);
}

TEST_F(PolishLocale, TextsDoNotFollowTheProcessLocale)
{
    // Stops here if the switch fails, because under the C locale the checks below would pass
    // without proving anything.
    ASSERT_TRUE(test::switchToPolishLocale()) << "a real pl_PL.UTF-8 locale could not be made";
    // The locale really is Polish: the C library now writes a decimal comma.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");
    expectExampleTable();
    // The reference still writes a period, since printf runs as a separate program with its own
    // LC_ALL.
    expectDecimalsMatchPrintf(en);
}

// Both units are binary: 1610612736 is 1.5 times 2^30, and 524288 is half of 2^20.
TEST(Formatters, NumbersOfUnits)
{
    EXPECT_DOUBLE_EQ(Formatters::gigabytesNumber(1610612736ULL), 1.5);
    EXPECT_DOUBLE_EQ(Formatters::megabytesNumber(524288), 0.5);
}

TEST(Formatters, AbsurdDecimalCountsStayBounded)
{
    const std::string text = Formatters::decimal(1.0, 1'000'000'000, en);
    // The smallest double is 2^-1074, so 1074 decimals write out any double exactly. A request for
    // a billion is held to that count, and the other two characters are "1.".
    EXPECT_EQ(text.size(), 2U + 1074U);
    EXPECT_EQ(text.substr(0, 4), "1.00");
}
