// Broken agent output: every case ends in a record or the documented fallback, never a crash.
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/core/Remote/AgentLines.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace orvantis
{
namespace
{

using test::agentLines;
using test::secondsIn;
using namespace std::string_literals;

// The ceiling for byte counts: a kB figure of 18446744073709551615 times 1024 does not fit in 64
// bits, so the cases below expect it to stop here and not wrap round to a small number.
constexpr auto most = std::numeric_limits<std::uint64_t>::max();

// One row of the table: init goes to parseInitFacts, tick to parseTickBlock, and check then looks
// at the outcome of that first tick.
struct MalformedCase {
    std::string name;
    std::string init;
    std::string tick;
    // The parser comes along with the bundle because some results live only there, such as the
    // page size in use and the process map kept by pid.
    std::function<void(const TelemetryTickBundle&, const SSHStreamParser&)> check;
};

// Builds a @PROC section with pids 1 to count. Each line has twelve tab-separated fields and
// claims one thread in the fifth, so the expected thread total equals count. The path ends in a
// space, as a command line without arguments may.
std::string bigProcessSection(int count)
{
    std::string text = "@PROC\n";
    for (int pid = 1; pid <= count; ++pid) {
        text += fmt::format("{}\t1\t0\tS\t1\t10\t100\t1\t1\t5\tp{}\t/bin/p{} \n", pid, pid, pid);
    }
    return text;
}

TEST(SSHStreamParserMalformedTest, BrokenBlocksFallBack)
{
    // Rows do not depend on their order, since the loop below gives each its own parser.
    const std::vector<MalformedCase> cases {
        { "empty block", "", "",
            [](const auto& b, const auto&) {
                // A section that was not announced leaves its member unset, which differs from a
                // section that was announced and had nothing to list.
                EXPECT_FALSE(b.cpu || b.memory || b.disk || b.network || b.volumes || b.gpu || b.thermal
                    || b.processes || b.ports || b.totalThreads);
            } },
        { "markers and text before any section", "", "===ZELKON:TICK:x===\ncpu 1 2 3 4\n===ZELKON:END===",
            [](const auto& b, const auto&) { EXPECT_FALSE(b.cpu); } },
        { "announced but empty sections", "",
            "@CPU\n@MEM\n@DISK\n@NET\n@PROC\n@PORTS\n@VOLS\n@THERM\n@GPU\n@GPU_DRM",
            [](const auto& b, const auto&) {
                // These need at least one usable line, so a bare heading leaves them unset. The
                // three lists on the next line are set and empty instead.
                EXPECT_FALSE(b.cpu || b.memory || b.disk || b.network || b.gpu || b.thermal);
                ASSERT_TRUE(b.processes && b.ports && b.volumes);
                EXPECT_TRUE(b.processes->empty());
                EXPECT_EQ(b.totalThreads, 0);
            } },
        { "truncated lines", "",
            "@CPU\ncpu 1 2\ncpu0 5 5 5\n@MEM\nMemTot\n@DISK\n 8 0 sda 1 2\n@NET\neth0: 1 2 "
            "3\n@PROC\n12\t1\t0\tS\t1\n"
            "13\t1\t0\tS\t1\t1\t1\t1\t1\t1\tname\n@PORTS\ntcp LISTEN 0\n",
            [](const auto& b, const auto&) {
                // A short total line does not lose the whole section. The cpu0 line has three
                // counters, one fewer than the accepted lines in the other cases, and gives no
                // core.
                ASSERT_TRUE(b.cpu);
                EXPECT_TRUE(b.cpu->cores.empty());
                EXPECT_DOUBLE_EQ(b.cpu->idlePercent, 100);
                EXPECT_FALSE(b.memory);
                ASSERT_TRUE(b.disk && b.network && b.processes && b.ports);
                EXPECT_TRUE(b.network->interfaces.empty());
                // Pid 12 stops after five fields and is dropped. Pid 13 has eleven, which reaches
                // the name, so it is kept with an empty path.
                ASSERT_EQ(b.processes->size(), 1u);
                EXPECT_EQ(b.processes->front().name, "name");
                EXPECT_EQ(b.processes->front().executablePath, "");
                EXPECT_TRUE(b.ports->empty());
            } },
        { "huge numbers", "LOGICAL_CORES=2\nPAGE_SIZE=99999999999999999999",
            "@CPU\ncpu 18446744073709551615 18446744073709551615 1 1\ncpu0 99999999999999999999 1 1 1\n"
            "@MEM\nMemTotal: 18446744073709551615 kB\nMemAvailable: 1 kB\nSwapTotal: 18446744073709551615 "
            "kB\n"
            "@PROC\n7\t1\t4294967296\tR\t99999999999\t18446744073709551615\t1\t18446744073709551615\t18446744"
            "073709551615\t1\tbig\t\n"
            "@VOLS\nh\n/dev/x ext4 9223372036854775807 0 9223372036854775807 0% /huge\n/dev/y ext4 100 0 50 "
            "0% /fine\n"
            "@GPU\nX, 1e308, 1e308, 1e308, 1e308, 1e308\n",
            [](const auto& b, const auto& parser) {
                // The page size has twenty digits and exceeds 64 bits, so the default of 4096
                // stays.
                EXPECT_EQ(parser.pageSizeBytes(), 4096u);
                ASSERT_TRUE(b.cpu && b.memory && b.processes && b.volumes && b.gpu);
                EXPECT_EQ(b.memory->totalBytes, most);
                EXPECT_LE(b.memory->usedBytes, b.memory->totalBytes);
                const ProcessEntry& big = b.processes->front();
                // The uid sent is 4294967296, one more than 32 bits can hold. The thread count of
                // 99999999999 is too large for an int and becomes 1, so the process still counts
                // as having a thread.
                EXPECT_EQ(big.uid, 0u);
                EXPECT_EQ(big.threadCount, 1);
                EXPECT_EQ(big.memoryBytes, most);
                // A CPU share on Linux comes from the difference between two ticks, and this is
                // the first one, so even the largest counters give 0.
                EXPECT_DOUBLE_EQ(big.cpuPercentRaw, 0);
                // Volumes are treated more strictly than memory: 9223372036854775807 kB cannot be
                // turned into bytes, so /dev/x is dropped and not clamped, while its neighbour
                // /dev/y with 100 kB survives.
                ASSERT_EQ(b.volumes->size(), 1u);
                EXPECT_EQ(b.volumes->front().mountPath, "/fine");
                // Readings of 1e308 are clamped to the range of the target: 100 for a percentage,
                // the 64-bit maximum for bytes.
                EXPECT_DOUBLE_EQ(b.gpu->deviceUtilizationPercent, 100);
                EXPECT_EQ(b.gpu->inUseMemoryBytes, most);
            } },
        { "bytes that are not UTF-8 and NUL bytes", "@PASSWD\n1000:\xff\xfe",
            "@PROC\n9\t1\t1000\tS\t1\t1\t1\t1\t1\t1\t\xc3(\xff\t/opt/\xfe\xff/bin x\n10\t1\t0\tS\t1\t1\t1\t1\t1\t1\tn\0ul\t\n"s
                + "@THERM\nT|\xff\xfe|40000\n@NET\n\xff: 1 2 3 4 5 6 7 8 9 10\n",
            [](const auto& b, const auto&) {
                ASSERT_TRUE(b.processes && b.thermal && b.network);
                // The tick text needs the s suffix on its literal. As a plain C string it would
                // end at the NUL inside the second name, and that process would arrive cut short.
                ASSERT_EQ(b.processes->size(), 2u);
                EXPECT_EQ(b.processes->at(0).name, "\xc3(\xff");
                EXPECT_EQ(b.processes->at(0).userName, "\xff\xfe");
                // The path ends at the first space, so the argument x is not part of it; the
                // invalid bytes before it pass through unchanged.
                EXPECT_EQ(b.processes->at(0).executablePath, "/opt/\xfe\xff/bin");
                // The length of 4 is given because a std::string built from the bare literal would
                // hold just "n".
                EXPECT_EQ(b.processes->at(1).name, std::string("n\0ul", 4));
                EXPECT_EQ(b.thermal->sensors.front().label, "\xff\xfe");
                EXPECT_EQ(b.network->interfaces.front().id, "\xff");
            } },
        { "carriage returns and odd section lines", "",
            "@CPU\r\ncpu 1 1 1 1\r\n@\n@  \nstray\n@LOAD\n\n   \n",
            [](const auto& b, const auto&) {
                // The heading arrives as "@CPU\r" and must still open the section, so the carriage
                // return may not become part of its name.
                ASSERT_TRUE(b.cpu);
                EXPECT_DOUBLE_EQ(b.cpu->loadAverageOne, 0);
            } },
        { "not-a-number and infinite readings", "",
            "@THERM\nT|cpu|nan\nT|cpu|inf\nT|cpu|-inf\nF|f|nan\nF|f|inf\n@LOAD\nnan inf -inf\n@CPU\ncpu 1 1 "
            "1 1\n"
            "@GPU_DRM\nBUSY|nan\nTEMP|inf\n",
            [](const auto& b, const auto&) {
                ASSERT_TRUE(b.thermal && b.cpu && b.gpu);
                // "nan" is no number, so it reads as 0 °C; the infinite ones are out of range.
                ASSERT_EQ(b.thermal->sensors.size(), 1u);
                EXPECT_DOUBLE_EQ(b.thermal->sensors.front().celsius, 0);
                // Fans are not filtered by range as temperatures are: both lines stay, and the nan
                // one reads as 0.
                EXPECT_EQ(b.thermal->fans.size(), 2u);
                EXPECT_DOUBLE_EQ(b.thermal->fans[0].currentRPM, 0);
                EXPECT_DOUBLE_EQ(b.cpu->loadAverageOne, 0);
                EXPECT_DOUBLE_EQ(b.gpu->deviceUtilizationPercent, 0);
            } },
        { "ports that name no usable address", "",
            "@PORTS\ntcp LISTEN 0 5 0.0.0.0:0 0.0.0.0:*\ntcp LISTEN 0 5 nocolon x\nudp UNCONN 0 0 [::]:70000 "
            "*\n"
            "sctp LISTEN 0 5 0.0.0.0:1 x\ntcp LISTEN 0 5 1.2.3.4:9 x users:((\"a\",pid=99999999999,fd=1))\n",
            [](const auto& b, const auto&) {
                ASSERT_TRUE(b.ports);
                ASSERT_EQ(b.ports->size(), 1u);
                EXPECT_EQ(b.ports->front().pid, 0) << "a pid that does not fit is no pid";
                EXPECT_EQ(b.ports->front().processName, "a");
            } },
        { "a hundred thousand processes", "LOGICAL_CORES=4", bigProcessSection(100000),
            [](const auto& b, const auto& parser) {
                ASSERT_TRUE(b.processes);
                EXPECT_EQ(b.processes->size(), 100000u);
                // The parser keeps one entry for each pid, so no process may be lost or merged in
                // a list of this size.
                EXPECT_EQ(parser.lastProcessByPID().size(), 100000u);
                EXPECT_EQ(b.processes->back().name, "p100000");
                EXPECT_EQ(b.totalThreads, 100000);
            } },
        { "a very long line", "",
            "@PROC\n1\t0\t0\tS\t1\t1\t1\t1\t1\t1\tx\t/bin/x " + std::string(1 << 20, 'a') + "\n",
            [](const auto& b, const auto&) {
                ASSERT_TRUE(b.processes);
                // The line carries 1048576 bytes of arguments after the path. Cutting at the first
                // space keeps them out of the entry.
                EXPECT_EQ(b.processes->front().executablePath, "/bin/x");
            } },
        { "macOS sections on a Linux host and the other way round", "OS=Darwin",
            "@CPU\ncpu 1 1 1 1\n@PROC\n1\t0\t0\tS\t1\t1\t1\t1\t1\t1\tx\t\n@DARWIN_PROC\n  1 0 0 root S 1 1 "
            "nan /sbin/launchd\n",
            [](const auto& b, const auto&) {
                ASSERT_TRUE(b.cpu && b.processes);
                // OS=Darwin decides which sections are read. The @CPU text names no cpu0, so this
                // single core comes from the default core count of 1, not from the Linux counters.
                EXPECT_EQ(b.cpu->cores.size(), 1u);
                ASSERT_EQ(b.processes->size(), 1u);
                // Both process sections are present, and the name shows that @DARWIN_PROC was
                // read: @PROC would have given "x".
                EXPECT_EQ(b.processes->front().name, "launchd");
                EXPECT_DOUBLE_EQ(b.processes->front().cpuPercentRaw, 0);
                EXPECT_FALSE(b.memory);
            } },
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh parser for each case keeps users, counters and host facts of one row out of the
        // next.
        SSHStreamParser parser;
        // Init must come before the tick, because the system name, core count, page size and user
        // names it stores shape how the tick is read.
        parser.parseInitFacts(agentLines(c.init));
        const auto bundle = parser.parseTickBlock(agentLines(c.tick), 4, secondsIn(0));
        EXPECT_EQ(bundle.latencyMs, 4);
        // Runs before the repeat below, so it sees the state after exactly one tick. A failed
        // ASSERT inside a check returns from that lambda only; the repeat and the later cases
        // still run.
        c.check(bundle, parser);
        // The same block again must also hold: the parser's kept state is just as sound.
        parser.parseTickBlock(agentLines(c.tick), 4, secondsIn(1));
    }
}

}
}
