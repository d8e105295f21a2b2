// The real agent script under dash, busybox sh and bash --posix, each with mawk, busybox awk and
// gawk, on this machine's /proc: every line has its section's shape and the blocks parse into sane
// bundles.
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/integration/AgentChild.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <pwd.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::AgentChild;
using test::commandOutput;

// `name` becomes part of the test name, so it keeps to letters, digits and underscores; `argv` is
// the whole command the agent child is started with.
struct ShellKind {
    std::string name;
    std::vector<std::string> argv;
};

// The test parameters are indexes into this list. A new shell goes at the end, since the suite
// that counts programs picks indexes 0 and 1, and the ranges that stop at 3 must grow with it.
const std::vector<ShellKind>& shells()
{
    static const std::vector<ShellKind> all {
        { "dash", { "/usr/bin/dash" } },
        { "busybox_sh", { "/usr/bin/busybox", "sh" } },
        { "bash_posix", { "/usr/bin/bash", "--posix" } },
    };
    return all;
}

// Chosen by the second test parameter. `AwkFolder` compares these strings, and whatever is neither
// of the first two takes its gawk branch.
const std::vector<std::string> awks { "mawk", "busybox_awk", "gawk" };

// Strips newlines and spaces from the end only, so "4096\n" becomes "4096". Text that is empty or
// all blanks ends up empty.
std::string trimmedLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A folder whose `awk` is the one under test, put first on the agent's PATH.
class AwkFolder
{
public:
    // Leaves either a path or a skip reason, so a test has to look at `skipReason()` before it
    // starts an agent. The object must outlive that agent, which looks up `awk` in the folder.
    explicit AwkFolder(const std::string& awk)
    {
        if (awk == "mawk") {
            std::filesystem::create_symlink("/usr/bin/mawk", folder_.path() / "awk");
            path_ = folder_.path().string();
        } else if (awk == "busybox_awk") {
            // busybox is told which applet to run by its first argument. `"$@"` passes the awk
            // program on as one word, and `exec` leaves no extra shell waiting.
            folder_.write("awk", "#!/bin/sh\nexec /usr/bin/busybox awk \"$@\"\n");
            // Without the execute permission the PATH search would pass over this file and find
            // the machine's own awk.
            std::filesystem::permissions(folder_.path() / "awk", std::filesystem::perms::owner_all);
            path_ = folder_.path().string();
        } else {
            const char* prepared = std::getenv("ORVANTIS_AGENT_AWKS");
            if (prepared == nullptr) {
                // A missing fixture is a wiring fault, not a machine without gawk.
                ADD_FAILURE() << "ORVANTIS_AGENT_AWKS is not set: run through ctest, whose fixture unpacks gawk";
                // The failure above is already recorded and does not stop the constructor. The
                // reason makes the test leave early, and it still counts as failed.
                skipReason_ = "no agent_awks fixture";
                return;
            }
            const std::filesystem::path root(prepared);
            // The marker's first line becomes the skip message. It must not be empty, as the tests
            // take an empty reason to mean that they can go on.
            if (std::filesystem::exists(root / "gawk-unavailable")) {
                std::ifstream reason(root / "gawk-unavailable");
                std::getline(reason, skipReason_);
                return;
            }
            path_ = (root / "gawk").string();
        }
    }

    const std::string& path() const { return path_; }
    const std::string& skipReason() const { return skipReason_; }

private:
    test::TemporaryFolder folder_;
    std::string path_;
    std::string skipReason_;
};

// The value loses its quotes and whatever follows an equals sign: `PRETTY_NAME="A=B"` gives `A`.
// With no such line the result is empty, and the init test then checks only the key.
std::string osReleasePrettyName()
{
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with("PRETTY_NAME=")) {
            // 12 is the length of `PRETTY_NAME=`.
            std::string value = line.substr(12);
            std::erase(value, '"');
            return value.substr(0, value.find('='));
        }
    }
    return {};
}

// Counts lines, blank ones and comments included, because the init test compares the result with
// the number of lines listed under `@PASSWD`.
std::size_t passwdEntries()
{
    std::ifstream file("/etc/passwd");
    std::size_t count = 0;
    std::string line;
    while (std::getline(file, line)) {
        ++count;
    }
    return count;
}

// Groups the lines under their `@` heading and drops the `===` frame. A line before the first
// heading lands under an empty name, which `expectTickShapes` rejects as unknown. The map sorts
// its keys, so order has to be checked through `sectionOrder`.
std::map<std::string, std::vector<std::string>> sectionsOf(const std::vector<std::string>& block)
{
    std::map<std::string, std::vector<std::string>> sections;
    std::string current;
    for (const std::string& line : block) {
        if (line.starts_with("===")) {
            continue;
        }
        if (line.starts_with("@")) {
            current = line;
            // Creates the entry even if no line follows, so that an empty section still has its
            // name checked.
            sections[current];
            continue;
        }
        sections[current].push_back(line);
    }
    return sections;
}

// Keeps repeats as well as order, so a section sent twice makes the comparisons fail.
std::vector<std::string> sectionOrder(const std::vector<std::string>& block)
{
    std::vector<std::string> names;
    for (const std::string& line : block) {
        if (line.starts_with("@")) {
            names.push_back(line);
        }
    }
    return names;
}

// Every line of a TICK block has the shape its section promises.
void expectTickShapes(const std::vector<std::string>& block)
{
    // An assertion that fails here ends only this helper; the calling test carries on with its
    // next line.
    ASSERT_GE(block.size(), 2u);
    std::smatch header;
    // The stamp is in milliseconds but always whole seconds. The group gives back the last three
    // zeros: 1700000000000 is captured as 1700000000, which compares directly with `time()`.
    ASSERT_TRUE(std::regex_match(block.front(), header, std::regex("===ZELKON:TICK:([0-9]+)000===")))
        << block.front();
    const auto stamped = std::stoll(header[1]);
    EXPECT_NEAR(static_cast<double>(stamped), static_cast<double>(time(nullptr)), 5);
    EXPECT_EQ(block.back(), "===ZELKON:END===");

    // Each pattern has to match the whole line. `@DISK` takes 11 or more counters because newer
    // kernels append some, `@NET` wants exactly 16 after the interface name or one of the two
    // header lines, and `@PROC` has 12 columns split by tabs, the last two of which may be empty.
    const std::map<std::string, std::regex> shapes {
        { "@CPU", std::regex("cpu[0-9]* +[0-9 ]+") },
        { "@LOAD", std::regex("[0-9.]+ [0-9.]+ [0-9.]+ [0-9]+/[0-9]+ [0-9]+") },
        { "@MEM",
            std::regex(
                "(MemTotal|MemFree|MemAvailable|Buffers|Cached|SReclaimable|Active|Inactive|Slab|SwapTotal|"
                "SwapFree): +[0-9]+ kB") },
        { "@VM", std::regex("(pswpin|pswpout) [0-9]+") },
        { "@DISK", std::regex(" *[0-9]+ +[0-9]+ [^ ]+( [0-9]+){11,}") },
        { "@NET", std::regex("(Inter-\\|.*| face \\|.*| *[^ ]+: *[0-9]+( +[0-9]+){15})") },
        { "@IP", std::regex("[0-9]+: [^ ]+ +inet6? .*") },
        { "@VOLS", std::regex("(Filesystem .*|[^ ]+ +[^ ]+ +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+% /.*)") },
        { "@THERM", std::regex("(T\\|[^|]+\\|-?[0-9]+|F\\|[^|]+\\|[0-9]+)") },
        { "@PROC",
            std::regex("[0-9]+\t-?[0-9]+\t[0-9]+\t[A-Za-z]\t[0-9]+\t[0-9]+\t[0-9]+\t[0-9]+\t[0-9]+\t[0-9]+\t["
                       "^\t]*\t[^\t]*") },
        { "@PORTS", std::regex("(tcp|udp) +(LISTEN|UNCONN) .*") },
    };
    for (const auto& [name, lines] : sectionsOf(block)) {
        const auto shape = shapes.find(name);
        // A section missing from the table fails here, so a new one in the agent needs a pattern
        // above.
        ASSERT_NE(shape, shapes.end()) << "unknown section " << name;
        for (const std::string& line : lines) {
            EXPECT_TRUE(std::regex_match(line, shape->second)) << name << ": " << line;
        }
    }
}

class RemoteAgentShellTest : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>>
{
protected:
    const ShellKind& shell() const { return shells()[std::get<0>(GetParam())]; }
    const std::string& awk() const { return awks[std::get<1>(GetParam())]; }
};

TEST_P(RemoteAgentShellTest, InitAndTicksOnThisMachine)
{
    AwkFolder awkFolder(awk());
    if (!awkFolder.skipReason().empty()) {
        GTEST_SKIP() << "gawk cases skipped: " << awkFolder.skipReason();
    }
    // Other tests on this machine add and remove users: the list may change while the agent reads it.
    const std::size_t usersBefore = passwdEntries();
    // The agent reads its script from standard input, and the same stream carries the commands
    // afterwards.
    AgentChild agent(shell().argv, awkFolder.path());
    agent.send(std::string(SSHStreamParser::remoteAgentScript) + "\n");
    const auto init = agent.readUntil("===ZELKON:INIT_END===", 12s);
    ASSERT_TRUE(init) << agent.errorOutput();
    ASSERT_EQ(init->front(), "===ZELKON:INIT===");

    utsname system {};
    uname(&system);
    // Both the order and the keys are checked. An empty value means that only the key is compared.
    const std::vector<std::pair<std::string, std::string>> expectedKeys {
        { "OS", system.sysname },
        { "HOSTNAME", trimmedLine(commandOutput("hostname")) },
        { "KERNEL", std::string(system.sysname) + " " + system.release },
        { "ARCH", system.machine },
        { "PAGE_SIZE", trimmedLine(commandOutput("getconf PAGESIZE")) },
        { "HAS_NVIDIA", "0" },
        { "PRETTY_OS", osReleasePrettyName() },
        { "CPU_BRAND", "" },
        { "LOGICAL_CORES", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) },
        { "PHYSICAL_CORES", "" },
        { "MEM_TOTAL_KB", "" },
        { "UPTIME_SEC", "" },
        { "GPU_NAME", "" },
    };
    // The 3 are the opening line, `@PASSWD` and the closing line. With 13 keys the block has at
    // least 16 lines, which keeps the indexes below in range.
    ASSERT_GE(init->size(), expectedKeys.size() + 3);
    for (std::size_t index = 0; index < expectedKeys.size(); ++index) {
        const std::string& line = (*init)[index + 1];
        const auto& [key, value] = expectedKeys[index];
        ASSERT_TRUE(line.starts_with(key + "=")) << line;
        if (!value.empty()) {
            EXPECT_EQ(line.substr(key.size() + 1), value);
        }
    }
    EXPECT_EQ((*init)[expectedKeys.size() + 1], "@PASSWD");
    // What remains after the keys and those three lines is one line per user: 56 lines in the
    // block mean 40 users.
    const std::size_t listedUsers = init->size() - expectedKeys.size() - 3;
    EXPECT_TRUE(listedUsers == usersBefore || listedUsers == passwdEntries()) << listedUsers;

    SSHStreamParser parser;
    // The parser is given the content without the first and last line, which are the frame.
    const std::vector<std::string> initLines(init->begin() + 1, init->end() - 1);
    const auto facts = parser.parseInitFacts(initLines);
    EXPECT_EQ(facts.logicalCores, sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_EQ(
        facts.memoryBytes, std::stoull(trimmedLine(commandOutput("free -b | awk '/^Mem:/ { print $2 }'"))));
    EXPECT_GT(facts.uptimeSeconds.value_or(0), 0);
    if (const passwd* me = getpwuid(getuid())) {
        // `at` throws if the user is absent, which fails the test. The table was filled by
        // `parseInitFacts`, so this has to come after it on the same parser.
        EXPECT_EQ(parser.uidToUser().at(getuid()), me->pw_name);
    }

    // Three set flags add `@VOLS`, `@PROC` and `@PORTS` to the eight sections that even `SAMPLE 0
    // 0 0` returns.
    agent.send("SAMPLE 1 1 1\n");
    const auto first = agent.readUntil("===ZELKON:END===", 10s);
    ASSERT_TRUE(first) << agent.errorOutput();
    expectTickShapes(*first);
    EXPECT_EQ(sectionOrder(*first),
        (std::vector<std::string> {
            "@CPU", "@LOAD", "@MEM", "@VM", "@DISK", "@NET", "@IP", "@VOLS", "@THERM", "@PROC", "@PORTS" }));
    // This bundle goes unchecked; the assertions further down are made on a parser that has
    // already taken in one tick.
    parser.parseTickBlock(*first, 1, SSHStreamParser::SampleTime::current());

    // A line that is no command is ignored; SAMPLE alone asks for processes only.
    agent.send("HELLO\nSAMPLE\n");
    const auto second = agent.readUntil("===ZELKON:END===", 10s);
    ASSERT_TRUE(second);
    expectTickShapes(*second);
    EXPECT_EQ(sectionOrder(*second),
        (std::vector<std::string> {
            "@CPU", "@LOAD", "@MEM", "@VM", "@DISK", "@NET", "@IP", "@THERM", "@PROC" }));
    const auto bundle = parser.parseTickBlock(*second, 1, SSHStreamParser::SampleTime::current());
    // Stops the test before the optionals are dereferenced below.
    ASSERT_TRUE(bundle.cpu && bundle.memory && bundle.disk && bundle.network && bundle.processes);
    EXPECT_EQ(bundle.cpu->cores.size(), static_cast<std::size_t>(facts.logicalCores));
    EXPECT_EQ(bundle.memory->totalBytes, facts.memoryBytes);
    EXPECT_GT(bundle.memory->usedBytes, 0u);
    EXPECT_FALSE(bundle.ports);
    EXPECT_FALSE(bundle.volumes);
    const auto self = std::ranges::find(*bundle.processes, agent.pid(), &ProcessEntry::pid);
    ASSERT_NE(self, bundle.processes->end()) << "the agent's own shell is listed";
    EXPECT_EQ(self->ppid, getpid());
    EXPECT_EQ(self->uid, getuid());
    // The kernel names a process after the file it executes, so the expected name for `busybox sh`
    // is `busybox`, not `sh`.
    EXPECT_EQ(self->name, std::filesystem::path(shell().argv.front()).filename().string());
    // Process 1 belongs to another parent than the agent, so finding it shows that the list
    // reaches beyond the test's own children.
    const auto init1 = std::ranges::find(*bundle.processes, 1, &ProcessEntry::pid);
    EXPECT_NE(init1, bundle.processes->end());

    agent.send("SAMPLE 0 0 0\n");
    const auto quiet = agent.readUntil("===ZELKON:END===", 10s);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(sectionOrder(*quiet),
        (std::vector<std::string> { "@CPU", "@LOAD", "@MEM", "@VM", "@DISK", "@NET", "@IP", "@THERM" }));

    agent.send("QUIT\n");
    EXPECT_EQ(agent.waitForExit(5s), 0);
    // Read after the exit, when the agent can write nothing more.
    EXPECT_EQ(agent.errorOutput(), "") << "every error of a tool is discarded";
}

// A process may name itself anything up to 15 bytes: line breaks split its stat over lines and a tab
// would split the row. The row stays one line and keeps its fields.
TEST_P(RemoteAgentShellTest, NamesWithLineBreaksAndTabsStayOnTheirRow)
{
    AwkFolder awkFolder(awk());
    if (!awkFolder.skipReason().empty()) {
        GTEST_SKIP() << "gawk cases skipped: " << awkFolder.skipReason();
    }
    // The first name holds `) 9 (`, which imitates the end of the bracketed name in
    // `/proc/<pid>/stat`; cutting at the first bracket would shift the fields. The second has the
    // full 15 bytes, all line breaks, and must come out as 15 spaces.
    const std::vector<std::pair<std::string, std::string>> names {
        { "ab\ncd\tef) 9 (", "ab cd ef) 9 (" },
        { std::string(15, '\n'), std::string(15, ' ') },
    };
    std::vector<test::ChildProcess> children;
    for (const auto& [name, shown] : names) {
        children.push_back(test::ChildProcess::fork([name] {
            prctl(PR_SET_NAME, name.c_str());
            // Keeps the child alive and asleep, which is why its row must show state `S`.
            pause();
            return 0;
        }));
    }
    // The children rename themselves after the fork returns.
    for (std::size_t index = 0; index < names.size(); ++index) {
        const auto comm = "/proc/" + std::to_string(children[index].pid()) + "/comm";
        // Waits at most 200 times 10 ms, about 2 seconds. If the name never appears the test goes
        // on, and the comparison of the name column reports it.
        for (int attempt = 0; attempt < 200; ++attempt) {
            std::ifstream file(comm);
            std::string text((std::istreambuf_iterator<char>(file)), {});
            // The kernel adds one newline after the name, so the whole text is compared rather
            // than a first line.
            if (text == names[index].first + "\n") {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    AgentChild agent(shell().argv, awkFolder.path());
    agent.send(std::string(SSHStreamParser::remoteAgentScript) + "\n");
    ASSERT_TRUE(agent.readUntil("===ZELKON:INIT_END===", 12s)) << agent.errorOutput();
    agent.send("SAMPLE 1 1 1\n");
    const auto tick = agent.readUntil("===ZELKON:END===", 10s);
    ASSERT_TRUE(tick) << agent.errorOutput();
    expectTickShapes(*tick);
    // The last section still arrives, so the odd names did not cut the tick short.
    EXPECT_EQ(sectionOrder(*tick).back(), "@PORTS");
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The closing tabs make both numbers match in full: pid 12 does not find the row of pid
        // 123.
        const std::string prefix = std::to_string(children[index].pid()) + "\t" + std::to_string(getpid()) + "\t";
        const auto row = std::ranges::find_if(*tick, [&](const std::string& line) { return line.starts_with(prefix); });
        ASSERT_NE(row, tick->end()) << "child " << index;
        std::vector<std::string> fields;
        std::istringstream split(*row);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        // A row has 12 columns, but `getline` yields no field after a final tab, so an empty last
        // column leaves 11. Index 10, the name, exists either way.
        ASSERT_GE(fields.size(), 11u) << *row;
        EXPECT_EQ(fields[3], "S") << *row;
        EXPECT_EQ(fields[10], names[index].second) << *row;
    }
    agent.send("QUIT\n");
    EXPECT_EQ(agent.waitForExit(5s), 0);
}

// Every shell is paired with every awk, 9 cases with names such as `dash_mawk`. The ends of the
// ranges must equal the sizes of the two lists, as the lookups do not check bounds.
INSTANTIATE_TEST_SUITE_P(ShellsAndAwks, RemoteAgentShellTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, 3), ::testing::Range<std::size_t>(0, 3)),
    [](const auto& info) {
        return shells()[std::get<0>(info.param)].name + "_" + awks[std::get<1>(info.param)];
    });

class RemoteAgentOneWriteTest : public ::testing::TestWithParam<std::size_t>
{
};

// The script and command lines in one write: a shell that reads its script in blocks has the
// commands in its buffer already; they must never run as shell code, and the agent must still
// end with the input.
TEST_P(RemoteAgentOneWriteTest, CommandsInTheScriptsWriteNeverRunAsShellCode)
{
    const ShellKind& shell = shells()[GetParam()];
    test::TemporaryFolder folder;
    const auto marker = folder.path() / "ran";
    // No awk folder is chosen here, as this case is about how the shell reads its input.
    AgentChild agent(shell.argv, "");
    agent.send(
        std::string(SSHStreamParser::remoteAgentScript) + "\nSAMPLE\ntouch " + marker.string() + "\nQUIT\n");
    agent.closeInput();
    std::vector<std::string> output;
    // Ends when `readLine` has no more to give. No tick is demanded, since `SAMPLE` may already
    // sit in the shell's buffer.
    while (auto line = agent.readLine(10s)) {
        output.push_back(*line);
    }
    EXPECT_EQ(agent.waitForExit(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a command line was run as shell code";
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.front(), "===ZELKON:INIT===");
    EXPECT_NE(std::ranges::find(output, "===ZELKON:INIT_END==="), output.end());
    // Shells report an unknown command with these words, so they would show that `SAMPLE` or
    // `QUIT` was taken for code.
    EXPECT_EQ(agent.errorOutput().find("not found"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shells, RemoteAgentOneWriteTest, ::testing::Range<std::size_t>(0, 3),
    [](const auto& info) { return shells()[info.param].name; });

class RemoteAgentStartsTest : public ::testing::TestWithParam<std::size_t>
{
};

// A process start is what the agent costs the host: a full tick (processes, ports and the slow
// metrics) starts at most 8 programs, counted as the execve calls that succeeded under strace.
TEST_P(RemoteAgentStartsTest, FullTickStartsAtMostEightPrograms)
{
    const ShellKind& shell = shells()[GetParam()];
    test::TemporaryFolder folder;
    const auto trace = folder.path() / "trace";
    // `-f` follows the children, where most programs start, and `-o` keeps the trace out of the
    // agent's error output.
    std::vector<std::string> argv { "/usr/bin/strace", "-f", "-qq", "-e", "trace=execve", "-o",
        trace.string() };
    argv.insert(argv.end(), shell.argv.begin(), shell.argv.end());
    AgentChild agent(argv, "");
    agent.send(std::string(SSHStreamParser::remoteAgentScript) + "\n");
    ASSERT_TRUE(agent.readUntil("===ZELKON:INIT_END===", 20s)) << agent.errorOutput();
    const auto started = [&] {
        std::ifstream file(trace);
        // With several processes strace may split a call into an unfinished and a resumed line.
        // Only the line with the result `= 0` counts, so a call counts once and failed tries along
        // PATH do not count.
        const std::regex done(R"((execve\(|<\.\.\. execve resumed>).*= 0$)");
        std::size_t count = 0;
        for (std::string line; std::getline(file, line);) {
            count += std::regex_search(line, done) ? 1 : 0;
        }
        return count;
    };
    // Taken after the init block, so the shell's own start and the programs of the init phase are
    // subtracted: 20 before and 27 after give 7.
    const std::size_t afterInit = started();
    agent.send("SAMPLE 1 1 1\n");
    const auto tick = agent.readUntil("===ZELKON:END===", 20s);
    ASSERT_TRUE(tick);
    // Proves that the tick was a full one, as leaving out sections would also keep the count low.
    for (const char* section : { "@CPU", "@IP", "@VOLS", "@THERM", "@PROC", "@PORTS" }) {
        EXPECT_NE(std::ranges::find(*tick, section), tick->end()) << section;
    }
    const std::size_t perTick = started() - afterInit;
    EXPECT_LE(perTick, 8u);
    // The lower bound keeps an empty or unreadable trace from passing as a cheap tick.
    EXPECT_GE(perTick, 5u) << "the trace did not see the tick's programs";
    agent.send("QUIT\n");
    EXPECT_EQ(agent.waitForExit(10s), 0);
}

// Only dash and busybox sh, the first two entries of `shells()`.
INSTANTIATE_TEST_SUITE_P(Shells, RemoteAgentStartsTest, ::testing::Values(0, 1),
    [](const auto& info) { return shells()[info.param].name; });

}
}
