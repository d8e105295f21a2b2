/*
 * Runs parseEnvironmentFile over one text that mixes quoting styles with unusable lines and checks
 * what is kept.
 */
#include "core/Platform/linux/LinuxSystemIdentityReader.hpp"

#include <gtest/gtest.h>

using namespace orvantis;

TEST(LinuxSystemIdentityReader, EnvironmentFileQuoting)
{
    // Of the eight lines, the comment, the one with an empty key and the one without an equals
    // sign are dropped, so five remain.
    const auto entries = parseEnvironmentFile(
        "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nNAME='Single Quoted'\n"
        "ESCAPED=\"say \\\"hi\\\"\"\n=novalue\nBROKEN\nBUILD_ID=a=b\n");
    EXPECT_EQ(entries.at("PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(entries.at("ID"), "debian");
    EXPECT_EQ(entries.at("NAME"), "Single Quoted");
    EXPECT_EQ(entries.at("ESCAPED"), "say \"hi\"");
    EXPECT_EQ(entries.at("BUILD_ID"), "a=b");
    EXPECT_EQ(entries.size(), 5U);
}
