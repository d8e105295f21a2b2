#include "core/Remote/SSHConfigParser.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

const std::string home = "/home/tester";

std::vector<SSHConfigEntry> parsed(std::string_view text)
{
    return SSHConfigParser::parse(text, home);
}

TEST(SSHConfigParserTest, ReadsOneFullBlock)
{
    const auto entries = parsed("Host web\n  HostName 10.0.0.5\n  User deploy\n  Port 2222\n"
                                "  IdentityFile ~/.ssh/id_web\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (SSHConfigEntry { "web", "10.0.0.5", "deploy", 2222, "/home/tester/.ssh/id_web" }));
    EXPECT_EQ(entries[0].id(), "web");
}

TEST(SSHConfigParserTest, SeveralAliasesAndWildcards)
{
    const auto entries = parsed("Host a b c\nUser x\nHost *\nUser y\nHost *.example\nHost !bastion\n"
                                "Host prod * dev?\nUser z\n");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (SSHConfigEntry { "a", "a", "x", 22, "" }));
    EXPECT_EQ(entries[1], (SSHConfigEntry { "b", "b", "x", 22, "" }));
    EXPECT_EQ(entries[2], (SSHConfigEntry { "c", "c", "x", 22, "" }));
    EXPECT_EQ(entries[3], (SSHConfigEntry { "prod", "prod", "z", 22, "" }));
}

struct LineCase {
    const char* text;
    SSHConfigEntry expected;
};

TEST(SSHConfigParserTest, KeywordRules)
{
    const LineCase cases[] = {
        { "Host h\nHostName=10.0.0.9", { "h", "10.0.0.9", "", 22, "" } },
        { "Host h\nHostName = 10.0.0.9", { "h", "10.0.0.9", "", 22, "" } },
        { "Host h\nhostname 10.0.0.9", { "h", "10.0.0.9", "", 22, "" } },
        { "Host h\n\tHOSTNAME\t10.0.0.9", { "h", "10.0.0.9", "", 22, "" } },
        { "Host h\nHostName first\nHostName second", { "h", "first", "", 22, "" } },
        { "Host h\nUser one\nUser two", { "h", "h", "one", 22, "" } },
        { "Host h\nPort 2200\nPort 2201", { "h", "h", "", 2201, "" } },
        { "Host h\nPort 2200\nPort 0\nPort 70000\nPort abc\nPort 22x", { "h", "h", "", 2200, "" } },
        { "Host h\nPort +2022", { "h", "h", "", 2022, "" } },
        { "Host h\nPort -22", { "h", "h", "", 22, "" } },
        { "Host h\nUser \"bob\"", { "h", "h", "bob", 22, "" } },
        { "Host h\nUser 'bob'", { "h", "h", "bob", 22, "" } },
        { "Host h\nUser \"'bob'\"", { "h", "h", "bob", 22, "" } },
        { "Host h\nHostName \"my host\"", { "h", "my host", "", 22, "" } },
        { "Host h\nUser bob # comment", { "h", "h", "bob", 22, "" } },
        { "Host h\nHostName \"a#b\"", { "h", "a#b", "", 22, "" } },
        { "Host h\nHostName 'a#b'", { "h", "a", "", 22, "" } },
        { "Host h\nIdentityFile ~", { "h", "h", "", 22, "/home/tester" } },
        { "Host h\nIdentityFile ~other/key", { "h", "h", "", 22, "~other/key" } },
        { "Host h\nIdentityFile /keys/a\nIdentityFile /keys/b", { "h", "h", "", 22, "/keys/a" } },
        { "Host h\r\nUser crlf\r\nPort 2022\r\n", { "h", "h", "crlf", 2022, "" } },
        { "Host h\nMatch host x\nUser after-match", { "h", "h", "after-match", 22, "" } },
        { "Host h\nUser\nPort", { "h", "h", "", 22, "" } },
        { "Host h\u2028User sep", { "h", "h", "sep", 22, "" } },
        // The first "=" splits even inside what would be the value: key "User a" is no keyword.
        { "Host h\nUser a=b", { "h", "h", "", 22, "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto entries = parsed(c.text);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0], c.expected);
    }
}

TEST(SSHConfigParserTest, GlobalValuesReachNoEntry)
{
    const auto entries = parsed("User root\nPort 2022\nIdentityFile ~/.ssh/global\nHost h\n");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (SSHConfigEntry { "h", "h", "", 22, "" }));
    EXPECT_TRUE(parsed("").empty());
    EXPECT_TRUE(parsed("User root\n# only a comment\n").empty());
}

TEST(SSHConfigParserTest, DuplicateAliasesAreKept)
{
    const auto entries = parsed("Host h\nUser a\nHost h\nUser b\n");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id(), entries[1].id());
    EXPECT_NE(entries[0], entries[1]);
    EXPECT_NE(std::hash<SSHConfigEntry> {}(entries[0]), std::hash<SSHConfigEntry> {}(entries[1]));
}

TEST(SSHConfigParserTest, ConvertsToANewSavedHostEachTime)
{
    const SSHConfigEntry entry { "web", "", "deploy", 2222, "/k" };
    const auto first = entry.toRemoteHostConfig();
    const auto second = entry.toRemoteHostConfig();
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.displayName, "web");
    EXPECT_EQ(first.host, "web");
    EXPECT_EQ(first.port, 2222);
    EXPECT_EQ(first.user, "deploy");
    EXPECT_EQ(first.identityFilePath, "/k");
    EXPECT_EQ(first.colorTag, "blue");
    EXPECT_FALSE(first.hasStoredPassword);
}

TEST(SSHConfigParserTest, SplitAndExpandSteps)
{
    EXPECT_EQ(SSHConfigParser::splitKeyValue("Host"), (std::pair<std::string, std::string> {}));
    EXPECT_EQ(SSHConfigParser::splitKeyValue("Port   22  "), (std::pair<std::string, std::string> { "Port", "22" }));
    EXPECT_EQ(SSHConfigParser::splitKeyValue("a = b = c"), (std::pair<std::string, std::string> { "a", "b = c" }));
    EXPECT_EQ(SSHConfigParser::expandTilde("~/k", home), "/home/tester/k");
    EXPECT_EQ(SSHConfigParser::expandTilde("/abs/~/k", home), "/abs/~/k");
}

}
}
