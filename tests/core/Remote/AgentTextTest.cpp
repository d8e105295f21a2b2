/*
 * Pins down the text helpers that cut agent output into pieces and turn those pieces into numbers.
 * Splitting is checked for what happens to empty pieces and to the rest after a limit. Parsing is
 * strict: a text that is not wholly a number gives nullopt instead of a partial value. Counter
 * arithmetic stops at the largest value instead of wrapping round.
 */
#include "core/Remote/AgentText.hpp"

#include "tests/support/TestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvantis::agent_text
{
namespace
{

using ::testing::ElementsAre;

TEST(AgentTextTest, WhitespaceSplitDropsEmptyPiecesAndKeepsTheRestAfterTheLimit)
{
    EXPECT_THAT(splitWhitespace("  a \t b\n\nc  "), ElementsAre("a", "b", "c"));
    EXPECT_THAT(splitWhitespace(""), ElementsAre());
    EXPECT_THAT(splitWhitespace("   "), ElementsAre());
    // The rest starts right after the whitespace that ended the last piece: further blanks stay.
    EXPECT_THAT(splitWhitespace("  1  2   /Applications/My App.app/x", 2),
        ElementsAre("1", "2", "  /Applications/My App.app/x"));
    // A limit of zero allows no cut, so the whole text comes back as one piece.
    EXPECT_THAT(splitWhitespace("a b", 0), ElementsAre("a b"));
    // No-break space, em space and ideographic space separate too; a lone continuation byte does not.
    EXPECT_THAT(splitWhitespace("a\u00A0b\u2003c\u3000d"), ElementsAre("a", "b", "c", "d"));
    EXPECT_THAT(splitWhitespace("a\x80 b\xff"), ElementsAre("a\x80", "b\xff"));
}

TEST(AgentTextTest, CharacterSplitCountsOnlyAppendedPieces)
{
    EXPECT_THAT(splitAt("T|zone|52000", '|', 2), ElementsAre("T", "zone", "52000"));
    EXPECT_THAT(splitAt("T|a|b|c", '|', 2), ElementsAre("T", "a", "b|c"));
    // The empty piece between the bars is dropped and does not use up the limit, unlike in
    // splitKeepingEmpty below.
    EXPECT_THAT(splitAt("T||5", '|', 2), ElementsAre("T", "5"));
    // The limit is used up by "1000", so the second colon is no longer a separator and stays in
    // the rest.
    EXPECT_THAT(splitAt("1000::x:y", ':', 1), ElementsAre("1000", ":x:y"));
    EXPECT_THAT(splitAt(":alice", ':', 1), ElementsAre("alice"));
    EXPECT_THAT(splitKeepingEmpty("1\t\t3\t", '\t'), ElementsAre("1", "", "3", ""));
}

TEST(AgentTextTest, IntegersMustFillTheTextAndFitTheType)
{
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> asSigned;
        std::optional<std::uint64_t> asUnsigned;
    };
    // "-0" is zero and fits both types, while "-42" has no unsigned value. The long numbers sit on
    // either side of each type's limits: 9223372036854775808 is one too many for the signed type
    // but fine for the unsigned one.
    const Case cases[] = {
        { "42", 42, 42u },
        { "+42", 42, 42u },
        { "-42", -42, std::nullopt },
        { "-0", 0, 0u },
        { "", std::nullopt, std::nullopt },
        { "+", std::nullopt, std::nullopt },
        { "+-1", std::nullopt, std::nullopt },
        { " 1", std::nullopt, std::nullopt },
        { "1 ", std::nullopt, std::nullopt },
        { "1.0", std::nullopt, std::nullopt },
        { "0x10", std::nullopt, std::nullopt },
        { "9223372036854775807", std::numeric_limits<std::int64_t>::max(), 9223372036854775807u },
        { "-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::nullopt },
        { "9223372036854775808", std::nullopt, 9223372036854775808u },
        { "18446744073709551615", std::nullopt, std::numeric_limits<std::uint64_t>::max() },
        { "18446744073709551616", std::nullopt, std::nullopt },
        { "99999999999999999999999", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseInteger<std::int64_t>(c.text), c.asSigned) << c.text;
        EXPECT_EQ(parseInteger<std::uint64_t>(c.text), c.asUnsigned) << c.text;
    }
    // Narrow types are held to their own range: 65536 is refused, not wrapped to 0.
    EXPECT_EQ(parseInteger<std::uint16_t>("65535"), 65535);
    EXPECT_EQ(parseInteger<std::uint16_t>("65536"), std::nullopt);
    EXPECT_EQ(parseInteger<std::int32_t>("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(parseInteger<std::int32_t>("2147483648"), std::nullopt);
}

TEST(AgentTextTest, DecimalsReadWithAPointEvenUnderAPolishLocale)
{
    // That locale writes decimals with a comma. A parser that followed it would stop at the point
    // in "0.54" and accept "0,54".
    ASSERT_TRUE(test::switchToPolishLocale());
    EXPECT_EQ(parseDouble("0.54"), 0.54);
    EXPECT_EQ(parseDouble("27.5"), 27.5);
    EXPECT_EQ(parseDouble("-3"), -3.0);
    EXPECT_EQ(parseDouble("1e3"), 1000.0);
    EXPECT_EQ(parseDouble("0,54"), std::nullopt);
    EXPECT_EQ(parseDouble(" 1"), std::nullopt);
    EXPECT_EQ(parseDouble("1 "), std::nullopt);
    EXPECT_EQ(parseDouble(""), std::nullopt);
    EXPECT_EQ(parseDouble("[N/A]"), std::nullopt);
    // The literal is split because "\02" would be read as one octal escape. The length of 3 is
    // given because a view built from the pointer alone would end at the null byte and see a valid
    // "1".
    EXPECT_EQ(parseDouble(std::string_view("1\0"
                                           "2",
                  3)),
        std::nullopt);
    // Too large a number becomes infinity and not nullopt, so callers can receive a value that is
    // not finite.
    EXPECT_TRUE(std::isinf(*parseDouble("1e999")));
    EXPECT_EQ(parseDouble("nan"), std::nullopt);
    EXPECT_EQ(parseDouble("0x10"), 16.0);
    // Later tests in the same process should not run under the Polish locale.
    test::restoreCLocale();
}

TEST(AgentTextTest, CounterArithmeticSaturates)
{
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(saturatingAdd(most, 1), most);
    // Half the maximum times three exceeds 64 bits. Wrapping would give a smaller, believable
    // number, so the result is held at the maximum.
    EXPECT_EQ(saturatingMultiply(most / 2, 3), most);
    EXPECT_EQ(saturatingMultiply(3, 1024), 3072u);
    // Converting NaN, negative or oversized doubles straight to an unsigned integer is undefined
    // in C++, so these inputs need fixed answers. Ordinary fractions are cut off, as 12.9 to 12.
    EXPECT_EQ(saturatingCount(std::nan("")), 0u);
    EXPECT_EQ(saturatingCount(-5), 0u);
    EXPECT_EQ(saturatingCount(1e30), most);
    EXPECT_EQ(saturatingCount(12.9), 12u);
}

}
}
