/*
 * Checks through tables of inputs how version texts are parsed, printed and ordered. The build
 * number comes in beside the text, and 0 stands for none, which affects both printing and
 * comparison.
 */
#include "core/Updates/AppVersion.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

TEST(AppVersion, ParsesVersionTexts)
{
    struct Case {
        const char* text;
        std::int64_t build;
        std::optional<AppVersion> expected;
    };
    // Surrounding white space, Unicode kinds included, a leading v and a "-beta" suffix are
    // dropped. Empty parts are skipped, so "1..2" reads as 1.2.0, and a part may carry one plus
    // sign but not two. Two or three numbers must remain, and a number too large for its type
    // gives no version instead of a wrapped one.
    const Case cases[] = {
        { "  v1.4 \n", 0, AppVersion(1, 4, 0) },
        { "V2.0.1-beta.3", 0, AppVersion(2, 0, 1) },
        { "\u00a01.4\u2028", 0, AppVersion(1, 4, 0) },
        { "1..2", 0, AppVersion(1, 2, 0) },
        { "1.2.3", 7, AppVersion(1, 2, 3, 7) },
        { "+1.+2", 0, AppVersion(1, 2, 0) },
        { "1.2", -5, AppVersion(1, 2, 0, 0) },
        { "1.2.3.4", 0, std::nullopt },
        { "7", 0, std::nullopt },
        { "", 0, std::nullopt },
        { "v", 0, std::nullopt },
        { "1.x", 0, std::nullopt },
        { "1.2.3+7", 0, std::nullopt },
        { "1.2 .3", 0, std::nullopt },
        { "1.++2", 0, std::nullopt },
        { "-1.2", 0, std::nullopt },
        { "99999999999999999999.1", 0, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVersion::parse(c.text, c.build), c.expected) << '"' << c.text << '"';
    }
}

TEST(AppVersion, ConstructionRaisesNegativesAndPrints)
{
    const AppVersion negative(-1, -2, -3, -4);
    EXPECT_EQ(negative, AppVersion(0, 0, 0, 0));
    const auto twelve = AppVersion::parse("1.2", 12);
    ASSERT_TRUE(twelve);
    // The build is printed in brackets only when it is not 0, and shortString() leaves it out.
    EXPECT_EQ(twelve->description(), "1.2.0 (12)");
    EXPECT_EQ(twelve->shortString(), "1.2.0");
    EXPECT_EQ(AppVersion(1, 2, 1, 0).description(), "1.2.1");
}

TEST(AppVersion, OrdersByTripleThenBuildWhenBothHaveOne)
{
    struct Case {
        AppVersion a;
        AppVersion b;
        bool aOlder;
        bool bOlder;
    };
    // Parts compare as numbers, so 1.10.0 is newer than 1.9.9, and a build of 99 cannot lift
    // 1.99.99 above 2.0.0. For 1.2.3 with builds 0 and 6 neither side is older, so both <= and >=
    // hold.
    const Case cases[] = {
        { AppVersion(1, 2, 3, 5), AppVersion(1, 2, 3, 6), true, false },
        { AppVersion(1, 2, 3, 0), AppVersion(1, 2, 3, 6), false, false },
        { AppVersion(1, 9, 9), AppVersion(1, 10, 0), true, false },
        { AppVersion(2, 0, 0), AppVersion(1, 99, 99, 99), false, true },
        { AppVersion(1, 2, 1, 4), AppVersion(1, 2, 1, 4), false, false },
        { AppVersion(1, 2, 0, 9), AppVersion(1, 2, 1, 4), true, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.aOlder) << c.a.description() << " vs " << c.b.description();
        EXPECT_EQ(c.b < c.a, c.bOlder) << c.b.description() << " vs " << c.a.description();
        EXPECT_EQ(c.a <= c.b, !c.bOlder);
        EXPECT_EQ(c.a >= c.b, !c.aOlder);
        EXPECT_EQ(c.a > c.b, c.bOlder);
    }
    // A missing build number makes equal triples incomparable, yet they are not equal.
    EXPECT_NE(AppVersion(1, 2, 3, 0), AppVersion(1, 2, 3, 6));
}
