/*
 * Pins down the text and files used to reach a host through ssh: option lists, the destination
 * string, the commands run on the far side, and the askpass helper with its environment. Most
 * tests hand in fixed values and compare the full result, so a changed option, quote or order
 * shows up at once. A destination, container id or socket path that cannot be used must come back
 * as an empty optional, not as a repaired string. The askpass test works on real files, and its
 * helper and environment belong together: the script prints what the environment carries.
 */
#include "core/Remote/SSHCommandLine.hpp"
#include "core/Platform/HomeDirectory.hpp"
#include "core/Platform/linux/ThreadPriorityScript.hpp"
#include "core/Remote/SSHRemoteTelemetryBackend.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace orvantis
{
namespace
{

using Strings = std::vector<std::string>;

// Takes just the two fields that change the option list. The argument builders get the destination
// as a separate parameter, so user and host here merely agree with "deploy@web".
RemoteHostConfig host(std::int64_t port, std::string identity)
{
    RemoteHostConfig config;
    config.host = "web";
    config.user = "deploy";
    config.port = port;
    config.identityFilePath = std::move(identity);
    return config;
}

TEST(SSHCommandLineTest, SessionArgumentsForKeyAndPasswordLogin)
{
    const std::string home = currentHomeDirectory();
    // Port 22 and an empty identity add neither -p nor -i. BatchMode=yes makes ssh fail instead of
    // asking for a password nobody could type. The "--" ends the options, so what follows is taken
    // as the destination. Two unanswered keepalives at 5 second intervals end a dead session after
    // about 10 seconds.
    EXPECT_EQ(sshSessionArguments(host(22, ""), "deploy@web", false),
        (Strings { "-T", "-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=8", "-o",
            "ServerAliveInterval=5", "-o", "ServerAliveCountMax=2", "-o", "BatchMode=yes", "--", "deploy@web",
            "sh" }));
    // With password login, BatchMode has to go, since it would suppress the prompt; a single
    // prompt is allowed instead. The identity loses its leading blank and trailing newline before
    // the tilde is expanded, otherwise " ~" would not count as a leading tilde.
    EXPECT_EQ(sshSessionArguments(host(2222, " ~/.ssh/id_ed25519\n"), "deploy@web", true),
        (Strings { "-T", "-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=8", "-o",
            "ServerAliveInterval=5", "-o", "ServerAliveCountMax=2", "-o", "NumberOfPasswordPrompts=1", "-o",
            "PreferredAuthentications=publickey,keyboard-interactive,password", "-p", "2222", "-i",
            home + "/.ssh/id_ed25519", "--", "deploy@web", "sh" }));
    // Port 0 and an identity of blanks count as not set. The remote command stays one argument,
    // and a one-shot run has a shorter connect timeout and no keepalive options.
    EXPECT_EQ(sshOneShotArguments(host(0, "   "), "deploy@web", false, "kill -15 4242"),
        (Strings { "-T", "-o", "StrictHostKeyChecking=accept-new", "-o", "ConnectTimeout=5", "-o",
            "BatchMode=yes", "--", "deploy@web", "kill -15 4242" }));
    // A negative port is left out as well. This list has no -T, no destination and no command,
    // just the part that settles the login.
    EXPECT_EQ(sshLoginArguments(host(-4, ""), false), (Strings { "-o", "BatchMode=yes" }));
}

TEST(SSHCommandLineTest, IdentityTildeExpansion)
{
    EXPECT_EQ(expandIdentityPath("~"), currentHomeDirectory());
    // A named user's home is looked up, so this expects root's home to be /root. An unknown user
    // leaves the path as it was, and a tilde further inside a path is ordinary text.
    EXPECT_EQ(expandIdentityPath("~root/.ssh/k"), "/root/.ssh/k");
    EXPECT_EQ(expandIdentityPath("~no-such-user-xyz/k"), "~no-such-user-xyz/k");
    EXPECT_EQ(expandIdentityPath("/keys/~/k"), "/keys/~/k");
}

TEST(SSHCommandLineTest, DestinationCheck)
{
    struct Case {
        const char* user;
        const char* host;
        std::int64_t port;
        std::optional<std::string> expected;
    };
    // Parts are trimmed first, and an empty user leaves out the "@". A leading "-" could be read
    // by ssh as an option, so either part is refused for it, as are inner blanks and shell
    // characters. Colons and "%" must pass, because IPv6 addresses with a zone need them. 65535 is
    // the highest port number, so 65536 is refused.
    const Case cases[] = {
        { " deploy ", " web ", 22, "deploy@web" },
        { "", "10.0.0.5", 2222, "10.0.0.5" },
        { "", "fe80::1%eth0", 22, "fe80::1%eth0" },
        { "", "", 22, std::nullopt },
        { "bob", "-x", 22, std::nullopt },
        { "-bob", "x", 22, std::nullopt },
        { "bob", "a b", 22, std::nullopt },
        { "bob", "a\tb", 22, std::nullopt },
        { "bob", "x;reboot", 22, std::nullopt },
        { "b`id`", "x", 22, std::nullopt },
        { "bob", "x|y", 22, std::nullopt },
        { "bob", "x", 65535, "bob@x" },
        { "bob", "x", 65536, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "@" + c.host);
        RemoteHostConfig config;
        config.user = c.user;
        config.host = c.host;
        config.port = c.port;
        EXPECT_EQ(checkedSSHDestination(config), c.expected);
    }
}

// The check and the destination handed to ssh trim one and the same way: a Unicode space or line
// separator around a part is dropped in both, or the part is refused by both.
TEST(SSHCommandLineTest, CheckAndDestinationTrimAlike)
{
    struct Case {
        const char* user;
        const char* host;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "", "\u00a0bob@web\u00a0", "bob@web" },
        { "", "bob@web\u2028", "bob@web" },
        { "\u00a0bob\u2029", "\u3000web\u0085", "bob@web" },
        { "\u2028-bob", "web", std::nullopt },
        { "bob", "\u00a0-web", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "@" + c.host);
        RemoteHostConfig config;
        config.user = c.user;
        config.host = c.host;
        EXPECT_EQ(checkedSSHDestination(config), c.expected);
        // sshDestination() has no optional to return, so a refused destination is an empty string
        // there.
        EXPECT_EQ(config.sshDestination(), c.expected.value_or(""));
    }
}

TEST(SSHCommandLineTest, OneShotCommandTexts)
{
    using Backend = SSHRemoteTelemetryBackend;
    // With both flags set the signal is 9 and sudo is used; with both clear it is 15 without sudo.
    // The -n makes sudo fail rather than wait for a password.
    EXPECT_EQ(Backend::terminateCommand(4242, true, true), "sudo -n kill -9 4242");
    EXPECT_EQ(Backend::terminateCommand(4242, false, false), "kill -15 4242");
    // Every thread of the process: one fixed script, the pid and value as its arguments.
    EXPECT_EQ(Backend::priorityCommand(4242, ProcessPriorityTier::low, false),
        "sh -c '" + threadPriorityScript("renice") + "' sh 4242 10");
    // The word "sh" after the script fills $0, so the pid arrives as $1 and the nice value as $2.
    // The tiers tested here give 10 for low, -5 for high and 19 for eco.
    EXPECT_EQ(Backend::priorityCommand(4242, ProcessPriorityTier::high, true),
        "sh -c '" + threadPriorityScript("sudo -n renice") + "' sh 4242 -5");
    EXPECT_EQ(Backend::priorityCommand(7, ProcessPriorityTier::eco, false),
        "sh -c '" + threadPriorityScript("renice") + "' sh 7 19");
    // The script is put between single quotes unescaped, so one such quote inside it would end the
    // argument early.
    EXPECT_EQ(threadPriorityScript("renice").find('\''), std::string::npos);
    EXPECT_EQ(Backend::containerControlCommand("abc", "/var/run/docker.sock", "pause"),
        "curl -fsS --max-time 5 --unix-socket '/var/run/docker.sock' -X POST "
        "'http://localhost/containers/abc/restart'");
    // A single quote is written as '\'' : close the quoting, add an escaped quote, open it again.
    // The id "it's" therefore reaches curl unchanged.
    EXPECT_EQ(Backend::containerControlCommand("it's", "/home/o'b/p.sock", "stop"),
        "curl -fsS --max-time 5 --unix-socket '/home/o'\\''b/p.sock' -X POST "
        "'http://localhost/containers/it'\\''s/stop'");
    // The id becomes one segment of a URL path. A slash would add a segment, "?" or "#" would cut
    // the path short, "%" would start an escape, and an empty id would leave the segment out.
    for (const auto* id : { "", "a/b", "a?b", "a#b", "a%2F", "a b", "a\nb" }) {
        EXPECT_EQ(Backend::containerControlCommand(id, "/s.sock", "stop"), std::nullopt) << id;
    }
    // Quoting could carry this blank through the shell, but a socket path with a blank is refused
    // all the same.
    EXPECT_EQ(Backend::containerControlCommand("a", "/s .sock", "stop"), std::nullopt);

    const auto script = Backend::developerContextScript(77);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 10);
    EXPECT_FALSE(script.ends_with("\n"));
    // The environ file separates its entries with NUL bytes. They become lines, empty ones are
    // dropped and the rest are marked, so "A=1\0B=2\0" gives "@ENV:A=1" and "@ENV:B=2".
    EXPECT_NE(script.find("  tr '\\0' '\\n' < \"/proc/77/environ\" 2>/dev/null | sed '/^$/d; s/^/@ENV:/'\n"),
        std::string::npos);
    const auto probe = Backend::containerProbeScript();
    EXPECT_EQ(std::count(probe.begin(), probe.end(), '\n'), 9);
    EXPECT_TRUE(probe.ends_with("done"));
}

TEST(SSHCommandLineTest, ActionErrorOutputs)
{
    using Backend = SSHRemoteTelemetryBackend;
    EXPECT_EQ(Backend::actionFailure(
                  1, "renice: failed to set priority for 4242 (process ID): Permission denied\n", 4242),
        ProcessActionError::permissionDenied(4242));
    // The exit status is 1 for refused rights and for a missing process alike, so the message text
    // decides. A sudo that would need a password counts as missing permission.
    EXPECT_EQ(Backend::actionFailure(1, "sudo: a password is required\n", 4242),
        ProcessActionError::permissionDenied(4242));
    EXPECT_EQ(Backend::actionFailure(1, "sh: 1: kill: (1) - Operation not permitted", 1),
        ProcessActionError::permissionDenied(1));
    EXPECT_EQ(Backend::actionFailure(1, "kill: (4242) - No such process", 4242),
        ProcessActionError::processNotFound(4242));
    // Text that matches no known cause keeps its status and is trimmed at both ends. An empty
    // message stays empty.
    EXPECT_EQ(Backend::actionFailure(255, "  ssh: connect to host h port 22: Connection refused\r\n", 9),
        ProcessActionError::systemError(255, "ssh: connect to host h port 22: Connection refused"));
    EXPECT_EQ(Backend::actionFailure(7, "", 0), ProcessActionError::systemError(7, ""));
}

TEST(SSHCommandLineTest, AskpassHelperIsPrivateAndHoldsNoSecret)
{
    test::TemporaryFolder runtime;
    std::filesystem::path helper;
    std::filesystem::path second;
    {
        // The variable matters just while the helpers are created; the checks below use the
        // returned paths.
        test::ScopedEnvironmentVariable runtimeFolder("XDG_RUNTIME_DIR", runtime.path());
        helper = createAskpassScript();
        second = createAskpassScript();
    }
    EXPECT_NE(helper, second);
    EXPECT_EQ(helper.parent_path(), runtime.path() / "Orvantis");
    const auto name = helper.filename().string();
    EXPECT_TRUE(name.starts_with("orvantis-askpass-") && name.ends_with(".sh")) << name;
    // The prefix "orvantis-askpass-" is 17 characters long and a UUID text 36, so this cuts out
    // exactly the part before ".sh".
    EXPECT_EQ(UUID::parse(name.substr(17, 36))->text(), name.substr(17, 36));
    struct stat info {
    };
    ASSERT_EQ(::stat(helper.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. The owner needs the execute bit because ssh
    // runs the helper as a program.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(helper.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ifstream file(helper);
    const std::string text { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    // ssh passes its prompt as $1. A prompt containing "yes/no" is answered with yes, any other
    // with the secret from the environment, so the password is never written to disk. Printing
    // through %s keeps percent signs and backslashes in a password as they are.
    EXPECT_EQ(text,
        "#!/bin/sh\ncase \"$1\" in\n  *\"yes/no\"*) printf 'yes\\n' ;;\n  *) printf '%s\\n' "
        "\"$ORVANTIS_SSH_SECRET\" ;;\nesac");
    // "force" makes ssh use the helper even when it has a terminal. ssh versions that do not know
    // that variable want DISPLAY to be set before they use a helper.
    const auto environment = askpassEnvironment(helper, "pw");
    EXPECT_EQ(environment,
        (std::vector<std::pair<std::string, std::string>> { { "DISPLAY", ":0" },
            { "SSH_ASKPASS", helper.string() }, { "SSH_ASKPASS_REQUIRE", "force" },
            { "ORVANTIS_SSH_SECRET", "pw" } }));
}

}
}
