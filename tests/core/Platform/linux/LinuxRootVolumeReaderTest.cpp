/*
 * Checks that decodeLabel turns a backslash-x escape with two hex digits into its character and
 * leaves cut-off or non-hex ones as written.
 */
#include "core/Platform/linux/LinuxRootVolumeReader.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

TEST(LinuxRootVolumeReader, LabelEscapes)
{
    EXPECT_EQ(decodeLabel("Fedora\\x20Root"), "Fedora Root");
    EXPECT_EQ(decodeLabel("a\\x2fb"), "a/b");
    EXPECT_EQ(decodeLabel("trailing\\x2"), "trailing\\x2");
    EXPECT_EQ(decodeLabel("bad\\xZZ"), "bad\\xZZ");
}
