/*
 * Checks helpers for trimming, repairing and lowercasing UTF-8 text and for taking the last part
 * of a path, with input that may hold broken byte sequences.
 */
#include "core/Formatting/PlainText.hpp"

#include <gtest/gtest.h>

namespace orvantis::plain_text
{
namespace
{

TEST(PlainTextTest, TrimsUnicodeWhiteSpaceAndLineBreaksAtBothEnds)
{
    EXPECT_EQ(trimmed(" \t\n safari \r\n"), "safari");
    EXPECT_EQ(trimmed("\u00A0\u2028x y\u3000"), "x y");
    EXPECT_EQ(trimmed("\r\n x \r\u2029\u0085\u202F\u205F\u1680"), "x");
    EXPECT_EQ(trimmed(" \n "), "");
    EXPECT_EQ(trimmed(""), "");
    // Ill-formed bytes are text, not space; a lone continuation byte stops the trim.
    EXPECT_EQ(trimmed("\xff "), "\xff");
    EXPECT_EQ(trimmed(" \x80\xa0"), "\x80\xa0");
    // U+200B (zero width space) is not White_Space.
    EXPECT_EQ(trimmed("\u200Bx"), "\u200Bx");
}

TEST(PlainTextTest, RepairsEachIllFormedSequenceAndKeepsWellFormedText)
{
    struct Case {
        std::string_view bytes;
        std::string_view repaired;
    };
    // A cut-off start of a character, such as e2 82, becomes one replacement character. In c0 af
    // and ed a0 80 no byte continues a valid start, so each is replaced separately. The last entry
    // gives its length because a plain literal would end at the nul.
    const Case cases[] = {
        { "plain ascii", "plain ascii" },
        { "Łódź \u2028 😀", "Łódź \u2028 😀" },
        { "a\xffz", "a\uFFFDz" },
        { "\xe2\x82", "\uFFFD" },
        { "\xc0\xaf", "\uFFFD\uFFFD" },
        { "\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD" },
        { std::string_view("nul\0in", 6), std::string_view("nul\0in", 6) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(repairedUTF8(c.bytes), c.repaired) << c.bytes;
        // Text counts as valid exactly when repairing it changes nothing.
        EXPECT_EQ(isValidUTF8(c.bytes), c.bytes == c.repaired) << c.bytes;
    }
}

TEST(PlainTextTest, LowerCasesOnlyAscii)
{
    EXPECT_EQ(lowercasedAscii("Transfer-Encoding: CHUNKED"), "transfer-encoding: chunked");
    // Only the D changes; the other letters are multi-byte and the stray byte passes through.
    EXPECT_EQ(lowercasedAscii("ŁÓDŹ İ \xff"), "ŁÓdŹ İ \xff");
}

// Trailing slashes are ignored, but a path made of slashes alone gives "/".
TEST(PlainTextTest, LastPathComponent)
{
    EXPECT_EQ(lastPathComponent("/usr/bin/python3"), "python3");
    EXPECT_EQ(lastPathComponent("/mnt/data/"), "data");
    EXPECT_EQ(lastPathComponent("/mnt/data//"), "data");
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(lastPathComponent("//"), "/");
    EXPECT_EQ(lastPathComponent("sshd:"), "sshd:");
    EXPECT_EQ(lastPathComponent(""), "");
}

}
}
