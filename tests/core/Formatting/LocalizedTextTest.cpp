/*
 * Checks that comparing, sorting and searching ignore letter case, also outside ASCII, while
 * letters with diacritics stay different from their plain forms.
 */
#include "core/Formatting/LocalizedText.hpp"

#include <gtest/gtest.h>

using namespace orvantis::localized_text;

TEST(LocalizedText, CaseIgnoredDiacriticsKept)
{
    EXPECT_EQ(compareCaseInsensitive("apple", "APPLE"), 0);
    EXPECT_LT(compareCaseInsensitive("apple", "Banana"), 0);
    EXPECT_GT(compareCaseInsensitive("Zed", "alice"), 0);
    EXPECT_NE(compareCaseInsensitive("resume", "résumé"), 0);
    // Keys are compared with plain operators, so case must already be gone from them.
    EXPECT_LT(sortKey("apple"), sortKey("Banana"));
    EXPECT_EQ(sortKey("Łódź"), sortKey("łÓDŹ"));

    EXPECT_TRUE(containsCaseInsensitive("/usr/bin/ssh", "USR/BIN"));
    EXPECT_TRUE(containsCaseInsensitive("Łódź Kaliska", "ŁÓDŹ"));
    EXPECT_FALSE(containsCaseInsensitive("Łódź", "lodz"));
    EXPECT_TRUE(containsCaseInsensitive("anything", ""));
}

