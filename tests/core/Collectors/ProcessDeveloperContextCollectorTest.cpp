/*
 * Checks how a process's working directory, arguments and environment become one developer context
 * with a project badge. The same facts arrive by two routes: a byte buffer that starts with the
 * argument count, and tagged text lines printed by a shell script. The early tests feed hand-made
 * input to the static parsing and guessing functions. The cache test drives collect() through a
 * counting reader and a clock it moves itself, and the last test sends one live child through both
 * routes and expects equal results.
 */
#include "core/Collectors/ProcessDeveloperContextCollector.hpp"
#include "core/Platform/linux/LinuxProcessArgsReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/support/TestSupport.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orvantis;
using Collector = ProcessDeveloperContextCollector;

namespace
{

// Puts argc before the body as four bytes, lowest first, so 3 becomes 03 00 00 00 and -1 becomes
// FF FF FF FF. The body holds zero bytes, so callers pass "..."s literals; a plain C string would
// end at the first zero.
std::vector<std::uint8_t> buffer(std::int32_t argc, const std::string& body)
{
    std::vector<std::uint8_t> bytes;
    const auto value = static_cast<std::uint32_t>(argc);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

std::vector<std::string> keysOf(const std::vector<ProcessEnvVar>& environment)
{
    std::vector<std::string> keys;
    for (const auto& variable : environment) {
        keys.push_back(variable.key);
    }
    return keys;
}

// Runs the shell lines a remote host runs for one pid, here, and returns what they print.
std::vector<std::string> remoteScriptLines(pid_t pid)
{
    // tr turns the zero separators into line ends and sed drops empty lines, so an empty argument
    // is lost on this route, while the buffer route keeps it.
    std::string script = R"(LC_ALL=C; export LC_ALL
if [ -r "/proc/N/cwd" ] || [ -L "/proc/N/cwd" ]; then
  CWD=$(readlink -f "/proc/N/cwd" 2>/dev/null || readlink "/proc/N/cwd" 2>/dev/null)
  [ -n "$CWD" ] && printf '@CWD:%s\n' "$CWD"
fi
if [ -r "/proc/N/cmdline" ]; then
  tr '\0' '\n' < "/proc/N/cmdline" 2>/dev/null | sed '/^$/d; s/^/@ARG:/'
fi
if [ -r "/proc/N/environ" ]; then
  tr '\0' '\n' < "/proc/N/environ" 2>/dev/null | sed '/^$/d; s/^/@ENV:/'
fi)";
    const std::string folder = "/proc/" + std::to_string(pid) + "/";
    // 8 is the length of "/proc/N/". The search resumes where the replacement begins and still
    // ends, because the new text has digits in place of the N.
    for (std::size_t at = script.find("/proc/N/"); at != std::string::npos;
         at = script.find("/proc/N/", at)) {
        script.replace(at, 8, folder);
    }
    test::TemporaryFolder scratch;
    const auto file = scratch.write("context.sh", script);
    std::vector<std::string> lines;
    FILE* output = popen(("/bin/sh " + file.string()).c_str(), "r");
    // Without a shell the list stays empty, and the comparisons in the calling test then fail.
    if (output == nullptr) {
        return lines;
    }
    char line[4096];
    while (fgets(line, sizeof line, output) != nullptr) {
        std::string text(line);
        if (text.ends_with('\n')) {
            text.pop_back();
        }
        lines.push_back(text);
    }
    pclose(output);
    return lines;
}

// Describes the same process for whatever pid is asked. Only workingDirectory() counts, so one
// cache miss in the collector raises reads by one.
class CountingReader final : public ProcessArgsReader
{
public:
    std::string workingDirectory(std::int32_t) override
    {
        ++reads;
        return "/home/dev/shop/";
    }
    std::vector<std::uint8_t> argumentsAndEnvironment(std::int32_t) override
    {
        using namespace std::string_literals;
        return buffer(2, "/usr/bin/node\0\0node\0server.js\0API_TOKEN=x\0"s);
    }
    int reads = 0;
};

}

TEST(ProcessDeveloperContext, ParsesArgumentsAndEnvironment)
{
    using namespace std::string_literals;
    // The zeros after the path are padding, then exactly three strings are arguments: "tool", the
    // empty one and "--flag=a=b". The rest is environment, split at the first '=', so A gets
    // "x=y". The first PATH wins, entries without a key or without '=' are dropped, and the empty
    // string before B does not end the list.
    const auto parsed = Collector::parseProcArgs2Buffer(buffer(3,
        "/bin/tool\0\0\0\0tool\0\0--flag=a=b\0"
        "PATH=/bin\0b=2\0PATH=/other\0=nokey\0noequals\0A=x=y\0\0B=3\0"s));
    EXPECT_EQ(parsed.arguments, (std::vector<std::string> { "tool", "", "--flag=a=b" }));
    // The order ignores case, since a plain byte sort would put "b" last. Duplicates are still
    // judged by exact spelling, so "b" and "B" both stay.
    EXPECT_EQ(keysOf(parsed.environment), (std::vector<std::string> { "A", "b", "B", "PATH" }));
    EXPECT_EQ(parsed.environment[0].value, "x=y");
    EXPECT_EQ(parsed.environment[3].value, "/bin");

    // Three bytes cannot hold the four-byte count, and a negative count is refused as well; both
    // give an empty result.
    EXPECT_TRUE(Collector::parseProcArgs2Buffer(std::vector<std::uint8_t> { 1, 0, 0 }).arguments.empty());
    EXPECT_TRUE(Collector::parseProcArgs2Buffer(buffer(-1, "x\0y\0"s)).arguments.empty());
    // With a count of zero the string right after the path already belongs to the environment.
    const auto noArguments = Collector::parseProcArgs2Buffer(buffer(0, "/bin/x\0HOME=/root\0"s));
    EXPECT_TRUE(noArguments.arguments.empty());
    EXPECT_EQ(keysOf(noArguments.environment), (std::vector<std::string> { "HOME" }));
    // A buffer that ends early gives fewer arguments, and bad UTF-8 is replaced.
    const auto cut = Collector::parseProcArgs2Buffer(buffer(5, "/bin/x\0one\0tw\xff"s));
    // The count promises five arguments but two are there. The last one is kept although no zero
    // byte closes it.
    EXPECT_EQ(cut.arguments, (std::vector<std::string> { "one", "tw\xEF\xBF\xBD" }));
}

TEST(ProcessDeveloperContext, SensitiveKeys)
{
    // These two names are exempt as whole keys, in whatever case. MY_PWD_FILE below shows that a
    // longer key containing PWD still counts as sensitive.
    for (const char* key : { "PWD", "oldpwd", "OldPwd" }) {
        EXPECT_FALSE(Collector::isSensitiveEnvKey(key)) << key;
    }
    for (const char* key : { "MY_PWD_FILE", "db_secret", "GithubToken", "SSH_KEY", "api_base", "Bearer" }) {
        EXPECT_TRUE(Collector::isSensitiveEnvKey(key)) << key;
    }
    for (const char* key : { "HOME", "PATH", "LANG" }) {
        EXPECT_FALSE(Collector::isSensitiveEnvKey(key)) << key;
    }
}

TEST(ProcessDeveloperContext, ProjectBadge)
{
    struct Case {
        const char* name;
        const char* directory;
        std::optional<std::string> badge;
    };
    // Home has a trailing slash here while the case "/home/dev" has none, and the two must still
    // compare as equal for that case to give no badge.
    const std::string home = "/home/dev/";
    for (const auto& c : {
             // The badge is the last folder name, after outer whitespace and a trailing slash are
             // removed. The process name must also fit: a path, a version suffix, ".exe" and
             // capitals are accepted, but "nodemon" shows that merely starting with "node" is not
             // enough.
             Case { "node", "/home/dev/shop", "shop" },
             Case { "node", "/home/dev/shop/", "shop" },
             Case { "/usr/bin/node", " /home/dev/code/api \n", "api" },
             Case { "Python3.12", "/srv/app", "app" },
             Case { "node.exe", "/srv/app", "app" },
             Case { "node", "/home/dev", std::nullopt },
             Case { "node", "/", std::nullopt },
             Case { "node", "/tmp", std::nullopt },
             Case { "node", "/var", std::nullopt },
             Case { "node", "", std::nullopt },
             Case { "nginx", "/srv/app", std::nullopt },
             Case { "nodemon", "/srv/app", std::nullopt },
         }) {
        EXPECT_EQ(Collector::extractProjectBadge(c.name, c.directory, home), c.badge)
            << c.name << " " << c.directory;
    }
}

TEST(ProcessDeveloperContext, RemoteLinesParse)
{
    // A later @CWD line replaces an earlier one, while for a repeated variable the first value
    // stays. An @ARG line with nothing after the tag is dropped, spaces around an argument are
    // kept, and the untagged line is ignored.
    const auto context = Collector::parseLinuxProcOutput(
        { "@CWD: /srv/app \n", "@ARG:", "@ARG: node ", "@ARG:server.js", "noise", "@ENV:DB_PASSWORD=hunter2",
            "@ENV:HOME=/root", "@ENV:HOME=/other", "@CWD:/srv/api" },
        42, "node");
    EXPECT_EQ(context.pid, 42);
    EXPECT_EQ(context.workingDirectory, "/srv/api");
    EXPECT_EQ(context.arguments, (std::vector<std::string> { " node ", "server.js" }));
    // Arguments are joined with one space, so the space that ends " node " and the joining space
    // make two.
    EXPECT_EQ(context.commandLine, " node  server.js");
    ASSERT_EQ(context.environment.size(), 2u);
    EXPECT_EQ(context.environment[0].key, "DB_PASSWORD");
    EXPECT_TRUE(context.environment[0].isSensitive);
    EXPECT_EQ(context.environment[1].value, "/root");
    EXPECT_EQ(context.projectBadge, "api");
}

TEST(ProcessDeveloperContext, HttpPortGuess)
{
    struct Case {
        std::uint16_t port;
        bool tcp;
        const char* name;
        bool container;
        bool http;
    };
    // Ports 0 and 49152 fall outside the accepted range, whose upper end 49151 still passes. Port
    // 5432 and the Spotify name are refused before the container flag or a familiar port can help.
    // On 41234 an unknown name needs the container flag, while " Node " passes by name after
    // trimming and lowercasing.
    for (const auto& c : {
             Case { 8080, false, "node", false, false },
             Case { 0, true, "node", false, false },
             Case { 49152, true, "node", false, false },
             Case { 65535, true, "node", true, false },
             Case { 5432, true, "proxy", true, false },
             Case { 8080, true, "Spotify Helper", false, false },
             Case { 8080, true, "myserver", false, true },
             Case { 41234, true, "myserver", true, true },
             Case { 41234, true, " Node ", false, true },
             Case { 41234, true, "myserver", false, false },
             Case { 49151, true, "python3", false, true },
         }) {
        EXPECT_EQ(Collector::isLikelyHttpPort(c.port, c.tcp, c.name, c.container), c.http)
            << c.port << " " << c.name;
    }
}

TEST(ProcessDeveloperContext, CacheIsKeyedByPidAndStartTimeFor15Seconds)
{
    auto reader = std::make_unique<CountingReader>();
    // Taken before the move below; it stays valid while the collector owns the reader.
    CountingReader* counting = reader.get();
    Instant now = Instant(std::chrono::seconds(1'000'000));
    // The clock captures now by reference, so adding to now ages the cached entries without any
    // waiting.
    Collector collector(std::move(reader), "/home/dev", [&] { return now; });
    const Instant start = Instant(std::chrono::milliseconds(5'500));

    // Pid 0 is refused without asking the reader for a directory, since reads is still 1 after the
    // next pid has been collected.
    EXPECT_FALSE(collector.collect(0, "node", start));
    const auto first = collector.collect(7, "node", start);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->projectBadge, "shop");
    EXPECT_TRUE(first->environment[0].isSensitive);
    // Start times of 5.5 s and 5.9 s fall in the same whole second, so at an age of 10 s this is a
    // hit and reads stays 1.
    now += std::chrono::seconds(10);
    EXPECT_EQ(collector.collect(7, "node", Instant(std::chrono::milliseconds(5'900))), first);
    EXPECT_EQ(counting->reads, 1);
    // The same pid with another start second is treated as a different process and read anew.
    EXPECT_TRUE(collector.collect(7, "node", Instant(std::chrono::seconds(9))));
    EXPECT_EQ(counting->reads, 2);
    now += std::chrono::seconds(16);
    EXPECT_TRUE(collector.collect(7, "node", Instant(std::chrono::seconds(9))));
    EXPECT_EQ(counting->reads, 3);

    // 64 entries at most: the 65th pid evicts the one fetched earliest.
    for (std::int32_t pid = 100; pid < 164; ++pid) {
        // Steps of 1 ms give the entries distinct fetch times, and 64 of them stay far below 15 s.
        // Only the size limit can therefore push out pid 7, which is read again below while pid
        // 163 is still held.
        now += std::chrono::milliseconds(1);
        collector.collect(pid, "node", std::nullopt);
    }
    const int before = counting->reads;
    collector.collect(163, "node", std::nullopt);
    EXPECT_EQ(counting->reads, before);
    collector.collect(7, "node", Instant(std::chrono::seconds(9)));
    EXPECT_EQ(counting->reads, before + 1);
}

TEST(ProcessDeveloperContext, RealChildProcess)
{
    test::TemporaryFolder project;
    std::filesystem::create_directories(project.path() / "my-app");
    const auto folder = project.path() / "my-app";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child has to leave through exec or _exit; returning would run the rest of the tests and
    // the destructor of the project folder a second time.
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) {
            _exit(1);
        }
        // env -i drops the inherited environment, so exactly the three variables named here
        // remain.
        execl("/usr/bin/env", "env", "-i", "PATH=/bin", "API_TOKEN=x", "FOO=1", "/bin/sleep", "30", nullptr);
        _exit(127);
    }
    // env replaces itself with sleep; wait until the exec has happened.
    LinuxProcessArgsReader reader;
    for (int i = 0; i < 200; ++i) {
        const std::string text = linux_text::readFile("/proc/" + std::to_string(child) + "/cmdline").value_or("");
        // The length 11 includes the closing zero, so the whole first argument must match. Until
        // then the command line is still that of the test program or of env.
        if (text.starts_with(std::string("/bin/sleep\0", 11))) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The project folder must not count as home, or there would be no badge.
    Collector collector(std::make_unique<LinuxProcessArgsReader>(), "/nonexistent-home");
    const auto context = collector.collect(child, "python3", std::nullopt);
    const auto remote = Collector::parseLinuxProcOutput(remoteScriptLines(child), child, "python3");
    // Both readings come before the kill, because /proc no longer holds these details afterwards.
    // The child is ended and reaped before the first assertion, so a failing check leaves no
    // process behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    ASSERT_TRUE(context);
    EXPECT_EQ(context->workingDirectory, folder.string());
    EXPECT_EQ(context->arguments, (std::vector<std::string> { "/bin/sleep", "30" }));
    EXPECT_EQ(context->commandLine, "/bin/sleep 30");
    EXPECT_EQ(keysOf(context->environment), (std::vector<std::string> { "API_TOKEN", "FOO", "PATH" }));
    EXPECT_TRUE(context->environment[0].isSensitive);
    EXPECT_FALSE(context->environment[2].isSensitive);
    EXPECT_EQ(context->projectBadge, "my-app");

    // The remote form of the same process reads the same.
    EXPECT_EQ(remote.workingDirectory, context->workingDirectory);
    EXPECT_EQ(remote.arguments, context->arguments);
    EXPECT_EQ(remote.environment, context->environment);
    EXPECT_EQ(remote.projectBadge, context->projectBadge);
}
