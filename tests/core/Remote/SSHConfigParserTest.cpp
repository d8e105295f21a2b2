/*
 * Checks how ssh config text becomes a list of host entries, first on short texts, then against
 * the real ssh program, and last through the loader that reads the home directory. A Host line
 * opens one entry for each plain alias, and the settings after it fill those entries until the
 * next Host line. Settings outside such a block are dropped. The comparison tests need an ssh
 * program to run, and the loader test redirects HOME to a temporary folder.
 */
#include "core/Remote/SSHConfigParser.hpp"

#include "core/Platform/HomeDirectory.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/support/HostileFiles.hpp"
#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

namespace orvantis
{
namespace
{

// A made-up home keeps the expanded paths the same on every machine. The tests that run ssh use
// the real one instead.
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
    // The fields are alias, host name, user, port and identity file, in that order. The tilde is
    // already expanded in the entry.
    EXPECT_EQ(entries[0], (SSHConfigEntry { "web", "10.0.0.5", "deploy", 2222, "/home/tester/.ssh/id_web" }));
    EXPECT_EQ(entries[0].id(), "web");
}

TEST(SSHConfigParserTest, SeveralAliasesAndWildcards)
{
    // Patterns with "*", "?" or "!" name no single host and give no entry, but their line still
    // ends the block before it: "User y" must not reach a, b or c. In "Host prod * dev?" just prod
    // remains. Without a HostName the alias stands in for it, and the port is 22.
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

// Keywords ignore case, and blanks, tabs or "=" may separate them from the value. HostName, User
// and IdentityFile keep their first value, while Port takes the last valid one: of 2200, 0, 70000,
// abc and 22x, 2200 stays. A plus sign is accepted, a negative number is not and leaves 22.
TEST(SSHConfigParserTest, KeywordRules)
{
    // Quotes are removed in layers, so "'bob'" ends as bob. A "#" starts a comment unless double
    // quotes surround it; single quotes do not protect it, so 'a#b' is cut to 'a and ends as a. A
    // Match line does not close the block, which is why the User after it still counts. CRLF and
    // U+2028 end a line too, and a keyword without a value changes nothing.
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
        // Each text has one Host line with one alias. The fatal check keeps entries[0] from being
        // read when the list is empty.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0], c.expected);
    }
}

TEST(SSHConfigParserTest, GlobalValuesReachNoEntry)
{
    // No block is open yet when these values are read, so there is no entry to take them and h
    // keeps its defaults. A text without any Host line gives an empty list, not an error.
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
    // id() is the alias alone and so does not tell two blocks for the same alias apart. Equality
    // and hash take in the user as well, so a set can hold both.
    EXPECT_EQ(entries[0].id(), entries[1].id());
    EXPECT_NE(entries[0], entries[1]);
    EXPECT_NE(std::hash<SSHConfigEntry> {}(entries[0]), std::hash<SSHConfigEntry> {}(entries[1]));
}

TEST(SSHConfigParserTest, ConvertsToANewSavedHostEachTime)
{
    // The empty host name makes the conversion fall back on the alias. Each call creates a new id,
    // so converting one entry twice gives two distinct saved hosts.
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
    // The entry has no field for a password, so a converted host starts without one.
    EXPECT_FALSE(first.hasStoredPassword);
}

TEST(SSHConfigParserTest, SplitAndExpandSteps)
{
    // A word without a value gives two empty strings, not a key with an empty value.
    EXPECT_EQ(SSHConfigParser::splitKeyValue("Host"), (std::pair<std::string, std::string> {}));
    EXPECT_EQ(SSHConfigParser::splitKeyValue("Port   22  "),
        (std::pair<std::string, std::string> { "Port", "22" }));
    // Just the first "=" separates, with the blanks around it dropped. Later ones belong to the
    // value, so "a = b = c" gives "a" and "b = c".
    EXPECT_EQ(
        SSHConfigParser::splitKeyValue("a = b = c"), (std::pair<std::string, std::string> { "a", "b = c" }));
    EXPECT_EQ(SSHConfigParser::expandTilde("~/k", home), "/home/tester/k");
    // Just a tilde at the very start stands for the home directory.
    EXPECT_EQ(SSHConfigParser::expandTilde("/abs/~/k", home), "/abs/~/k");
}

// What OpenSSH's own resolver makes of one alias: "ssh -G" without connecting.
std::map<std::string, std::string> openSSHView(const std::filesystem::path& file, const std::string& alias)
{
    // With -F ssh reads this file in place of the user's and the system-wide config, so the
    // machine's own settings do not mix in. A failed run is reported with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    const auto result = test::runProgram({ "ssh", "-F", file.string(), "-G", alias });
    EXPECT_EQ(result.exitCode, 0) << alias;
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < result.output.size()) {
        auto end = result.output.find('\n', start);
        // The last line may lack its newline; it then reaches to the end of the output, and the
        // next start lies past the end, which stops the loop.
        if (end == std::string::npos) {
            end = result.output.size();
        }
        const std::string line = result.output.substr(start, end - start);
        const auto blank = line.find(' ');
        // The first value of a key is the configured one (identityfile lists defaults after it).
        if (blank != std::string::npos) {
            // emplace leaves an existing key alone, which is what keeps the first value. "port
            // 2222" is stored as "port" and "2222".
            values.emplace(line.substr(0, blank), line.substr(blank + 1));
        }
        start = end + 1;
    }
    return values;
}

TEST(SSHConfigParserTest, AgreesWithOpenSSHWhereBothReadTheSameFile)
{
    // Both sides of the identity comparison below are expanded against this same home.
    const std::string userHome = currentHomeDirectory();
    // These texts stay clear of the rules on which the two readers differ: no block has a second
    // Port, and no value stands before the first Host line.
    const char* files[] = {
        "Host web\n  HostName 10.0.0.5\n  User deploy\n  Port 2222\n  IdentityFile ~/.ssh/id_web\n",
        "Host a b c\n  User x\n\nHost db\n\tHostName=db.internal\n\tPort=2022\n",
        "# comment\nHost \"quoted\"\n  HostName = q.example # trailing\n  USER 'sam'\n  IdentityFile "
        "/keys/id_q\n",
        "Host first\n  HostName one\n  HostName two\n  User u1\n  User u2\nHost *.wild\n  User nobody\n",
        "Host keyonly\n  IdentityFile ~\n",
    };
    test::TemporaryFolder folder;
    int index = 0;
    for (const auto* text : files) {
        SCOPED_TRACE(text);
        // Each text gets a file of its own, config0 to config4, within the one folder.
        const auto path = folder.write("config" + std::to_string(index++), text);
        const auto entries = SSHConfigParser::parse(text, userHome);
        ASSERT_FALSE(entries.empty());
        for (const auto& entry : entries) {
            SCOPED_TRACE(entry.alias);
            const auto view = openSSHView(path, entry.alias);
            // at() throws when ssh printed no such key, so a missing key fails the test instead of
            // comparing as empty.
            EXPECT_EQ(view.at("hostname"), entry.hostName);
            EXPECT_EQ(view.at("port"), std::to_string(entry.port));
            // For a host without a User, ssh reports the local user name, and without an
            // IdentityFile it lists its default keys. The parser leaves both fields empty, so
            // there is nothing to compare.
            if (!entry.user.empty()) {
                EXPECT_EQ(view.at("user"), entry.user);
            }
            if (!entry.identityFile.empty()) {
                EXPECT_EQ(
                    SSHConfigParser::expandTilde(view.at("identityfile"), userHome), entry.identityFile);
            }
        }
    }
}

TEST(SSHConfigParserTest, DeliberateDifferencesFromOpenSSH)
{
    const std::string userHome = currentHomeDirectory();
    test::TemporaryFolder folder;
    // OpenSSH keeps the first Port and applies values given before any Host line; the import takes
    // the last valid Port and leaves global values out.
    const std::string text = "User global\nHost twice\n  Port 2200\n  Port 2201\n";
    const auto path = folder.write("config", text);
    const auto entries = SSHConfigParser::parse(text, userHome);
    ASSERT_EQ(entries.size(), 1u);
    const auto view = openSSHView(path, "twice");
    EXPECT_EQ(view.at("port"), "2200");
    EXPECT_EQ(entries[0].port, 2201);
    EXPECT_EQ(view.at("user"), "global");
    EXPECT_EQ(entries[0].user, "");
}

// The user's own ~/.ssh/config: read when it is a readable regular file within the cap (stray bytes
// repaired where they are), nothing otherwise, and never a wait.
TEST(SSHConfigParserTest, LoadDefaultReadsTheHomeConfigOrNothing)
{
    // prepare builds the state of a fresh home folder, and entries is the number of hosts the
    // loader must then return.
    struct Case {
        const char* name;
        std::function<void(const test::TemporaryFolder&)> prepare;
        std::size_t entries;
    };
    // The byte \xfc is no valid UTF-8 on its own. It sits in a comment, and the host after it must
    // still be found.
    std::vector<Case> cases {
        { "a plain file", [](const auto& home) { home.write(".ssh/config", "Host box\n  Port 2022\n"); }, 1 },
        { "no file", [](const auto& home) { std::filesystem::create_directories(home.path() / ".ssh"); }, 0 },
        { "a folder in its place",
            [](const auto& home) { std::filesystem::create_directories(home.path() / ".ssh" / "config"); }, 0 },
        { "a Latin-1 comment",
            [](const auto& home) { home.write(".ssh/config", "# M\xfcller's box\nHost box\n  Port 2022\n"); }, 1 },
    };
    for (const auto kind : test::allHostileFiles) {
        // kind is captured by value because the lambda runs in the loop below, after this loop
        // variable is gone. Each of these files must load as no entries.
        cases.push_back({ test::name(kind).data(), [kind](const auto& home) {
            test::placeHostileFile(kind, home.path() / ".ssh" / "config", linux_text::smallFileLimit);
        }, 0 });
    }
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new folder for each case keeps files of one case out of the next. This name hides the
        // constant declared at the top.
        test::TemporaryFolder home;
        entry.prepare(home);
        // loadDefault() takes no path, so HOME is what leads it to the prepared folder.
        test::ScopedEnvironmentVariable homeVariable("HOME", home.path());
        std::vector<SSHConfigEntry> loaded;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_NO_THROW(loaded = SSHConfigParser::loadDefault());
        // The limit catches a read that blocks for a while, for instance on something that is not
        // a regular file. A steady clock is not moved by changes to the system time.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        EXPECT_EQ(loaded.size(), entry.entries);
        if (entry.entries == 1) {
            EXPECT_EQ(loaded[0], (SSHConfigEntry { "box", "box", "", 2022, "" }));
        }
    }
}

}
}
