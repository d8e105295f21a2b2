/*
 * Checks the parser piece by piece on short hand-written blocks: host facts and their fallbacks,
 * the user list, the split into sections, the macOS load and process lines, df tables, and
 * addresses with ports. Tests of ticks first give the parser an init block, because the system
 * name and core count stored there decide how the tick is read and scaled. The df and address
 * functions are static and are called without a parser. Many inputs mix good lines with bad ones,
 * so the expected count shows which lines must be dropped.
 */
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/core/Remote/AgentLines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

using test::agentLines;
using test::LineViews;
using test::secondsIn;
using ::testing::ElementsAre;

// Guards the embedding of the script: its start and end show that nothing was cut off, and the
// search shows that no NUL byte, such as a string terminator, got into the view.
TEST(SSHStreamParserTest, ScriptIsEmbeddedWhole)
{
    const std::string_view script = SSHStreamParser::remoteAgentScript;
    EXPECT_TRUE(script.starts_with("# Orvantis remote agent"));
    EXPECT_TRUE(script.ends_with("\nagent_main")) << "the last line calls the agent, without a line feed";
    EXPECT_EQ(script.find('\0'), std::string_view::npos);
}

// Fixes the value each fact takes when its key is absent.
TEST(SSHStreamParserTest, InitDefaultsWhenOnlyTheSystemIsNamed)
{
    SSHStreamParser parser;
    const auto facts = parser.parseInitFacts(agentLines("OS=Darwin"));
    EXPECT_EQ(facts.os, "Darwin");
    EXPECT_EQ(facts.hostName, "remote");
    EXPECT_EQ(facts.kernel, "unknown");
    EXPECT_EQ(facts.architecture, "x86_64");
    // Without PRETTY_OS the name is put together from the system and the kernel, here both
    // "Darwin" and the fallback "unknown".
    EXPECT_EQ(facts.prettyName, "Darwin unknown");
    EXPECT_EQ(facts.cpuBrand, "Remote CPU");
    EXPECT_EQ(facts.logicalCores, 1);
    // Follows the logical count when PHYSICAL_CORES is not given.
    EXPECT_EQ(facts.physicalCores, 1);
    EXPECT_EQ(facts.memoryBytes, 1073741824u);
    EXPECT_EQ(facts.pageSize, 4096u);
    // Unset and not 0, so that an unknown uptime can be told from a host that has just started.
    EXPECT_EQ(facts.uptimeSeconds, std::nullopt);
    EXPECT_EQ(facts.gpuName, std::nullopt);
    EXPECT_EQ(parser.remoteOS(), "Darwin");
}

TEST(SSHStreamParserTest, InitBlockDescribesTheHost)
{
    // One fixed instant is used throughout, which lets the boot times be compared exactly.
    const Instant now = secondsIn(0).now;
    SSHStreamParser parser;
    const auto [darwinHardware, darwinProfile] = parser.parseInitBlock(agentLines("OS=Darwin"), now);
    // No uptime was sent, so the boot time falls back to now.
    EXPECT_EQ(darwinHardware.bootTime, now);
    EXPECT_EQ(darwinHardware.totalMemoryBytes, 1073741824u);
    EXPECT_EQ(darwinProfile.modelIdentifier, "SSH \u00B7 Darwin");
    EXPECT_EQ(darwinProfile.osVersion, "Darwin unknown");
    EXPECT_EQ(darwinProfile.gpu, std::nullopt);

    const auto [hardware, profile] = parser.parseInitBlock(
        agentLines("OS=Linux\nHOSTNAME=db1\nKERNEL=Linux "
                   "6.1.0\nARCH=aarch64\nPAGE_SIZE=65536\nPRETTY_OS=Ubuntu 22.04.4 LTS\n"
                   "CPU_BRAND=Neoverse-N1\nLOGICAL_CORES=4\nPHYSICAL_CORES=4\nMEM_TOTAL_KB=8000000\nUPTIME_"
                   "SEC=3600\n"
                   "GPU_NAME=NVIDIA GPU\n@PASSWD\n0:root"),
        now);
    // The agent sends no core tiers, so the four logical cores become four standard entries under
    // a single level. Memory is 8000000 kB times 1024, or 8192000000 bytes, and 3600 seconds of
    // uptime put the boot one hour before now.
    EXPECT_EQ(hardware,
        HardwareInfo("Neoverse-N1", 4, 4, 8192000000u, { PerfLevelInfo { 0, "Standard", 4, 0 } },
            { { 0, CoreTier::standard, "Standard", std::nullopt, std::nullopt },
                { 1, CoreTier::standard, "Standard", std::nullopt, std::nullopt },
                { 2, CoreTier::standard, "Standard", std::nullopt, std::nullopt },
                { 3, CoreTier::standard, "Standard", std::nullopt, std::nullopt } },
            0, 0, 0, "aarch64", now - std::chrono::hours(1)));
    EXPECT_EQ(profile,
        SystemProfile("db1", "SSH \u00B7 Linux", "Ubuntu 22.04.4 LTS", "aarch64", "Ubuntu 22.04.4 LTS", "SSH",
            "Linux 6.1.0", 65536, GPUInfo("NVIDIA GPU", std::nullopt, false, 0, false), std::nullopt,
            std::nullopt));
    // The page size also stays in the parser, because later ticks need it as well as the profile.
    EXPECT_EQ(parser.pageSizeBytes(), 65536u);

    // An uptime no machine has, or none at all, leaves the boot time at now.
    for (const char* uptime : { "UPTIME_SEC=1e300", "UPTIME_SEC=-5", "UPTIME_SEC=x" }) {
        EXPECT_EQ(parser.parseInitBlock(agentLines(uptime), now).first.bootTime, now) << uptime;
    }
}

TEST(SSHStreamParserTest, InitValuesAndTheirFallbacks)
{
    // A few init lines and a check on the facts they give; values not under test are left to their
    // defaults.
    struct Case {
        std::string lines;
        std::function<void(const SSHStreamParser::InitFacts&)> check;
    };
    // Values out of range are replaced or clamped: a page size of 2048 is below the minimum and
    // becomes 4096, 0 logical cores become 1, and a huge count stops at 16384. An empty value is
    // not treated alike everywhere: HOSTNAME, CPU_BRAND and a blank GPU_NAME fall back, while
    // KERNEL and OS stay empty. When a key repeats, the last line wins, and a value is split off
    // at the first equals sign, so "a=b" survives whole.
    const Case cases[] = {
        { "PAGE_SIZE=16384", [](const auto& f) { EXPECT_EQ(f.pageSize, 16384u); } },
        { "PAGE_SIZE=2048", [](const auto& f) { EXPECT_EQ(f.pageSize, 4096u); } },
        { "PAGE_SIZE=lots", [](const auto& f) { EXPECT_EQ(f.pageSize, 4096u); } },
        { "LOGICAL_CORES=0", [](const auto& f) { EXPECT_EQ(f.logicalCores, 1); } },
        { "LOGICAL_CORES=12", [](const auto& f) { EXPECT_EQ(f.physicalCores, 12); } },
        { "LOGICAL_CORES=8\nPHYSICAL_CORES=-3", [](const auto& f) { EXPECT_EQ(f.physicalCores, 1); } },
        { "LOGICAL_CORES=999999999999999", [](const auto& f) { EXPECT_EQ(f.logicalCores, 16384); } },
        { "HOSTNAME=", [](const auto& f) { EXPECT_EQ(f.hostName, "remote"); } },
        { "KERNEL=", [](const auto& f) { EXPECT_EQ(f.kernel, ""); } },
        { "OS=", [](const auto& f) { EXPECT_EQ(f.os, ""); } },
        { "CPU_BRAND=", [](const auto& f) { EXPECT_EQ(f.cpuBrand, "Remote CPU"); } },
        { "MEM_TOTAL_KB=0", [](const auto& f) { EXPECT_EQ(f.memoryBytes, 1073741824u); } },
        { "MEM_TOTAL_KB=16384000", [](const auto& f) { EXPECT_EQ(f.memoryBytes, 16777216000u); } },
        { "UPTIME_SEC=3600", [](const auto& f) { EXPECT_EQ(f.uptimeSeconds, 3600.0); } },
        { "GPU_NAME=  ", [](const auto& f) { EXPECT_EQ(f.gpuName, std::nullopt); } },
        { "GPU_NAME=Tesla T4", [](const auto& f) { EXPECT_EQ(f.gpuName, "Tesla T4"); } },
        { " HOSTNAME = db1 \r\nHOSTNAME=db2", [](const auto& f) { EXPECT_EQ(f.hostName, "db2"); } },
        { "PRETTY_OS=a=b", [](const auto& f) { EXPECT_EQ(f.prettyName, "a=b"); } },
        { "garbage line\n=\n\xff\xfe", [](const auto& f) { EXPECT_EQ(f.os, "Linux"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A new parser for each row, so that no stored value reaches the next.
        SSHStreamParser parser;
        c.check(parser.parseInitFacts(agentLines(c.lines)));
    }
}

TEST(SSHStreamParserTest, PasswdListNamesUsersAndKeepsRootUnlessRenamed)
{
    SSHStreamParser parser;
    parser.parseInitFacts(
        agentLines("OS=Linux\n@PASSWD\n1000:alice\nnobody\n1001:bob:with:colons\n-1:neg\nx:y\n"));
    // Root is there without being listed. A line splits at its first colon, which leaves the
    // others in bob's name; a line without a colon, a negative uid and a uid that is no number are
    // dropped.
    EXPECT_EQ(parser.uidToUser(),
        (std::map<std::uint32_t, std::string> {
            { 0, "root" }, { 1000, "alice" }, { 1001, "bob:with:colons" } }));
    // A key line after the switch is not a key any more.
    const auto facts = parser.parseInitFacts(agentLines("@PASSWD\n0:toor\nOS=Darwin"));
    EXPECT_EQ(facts.os, "Linux");
    EXPECT_EQ(parser.uidToUser().at(0), "toor");
    // A second init block replaces the list and does not add to it: alice and bob are gone, and
    // uid 0 carries its new name.
    EXPECT_EQ(parser.uidToUser().size(), 1u);
}

TEST(SSHStreamParserTest, SectionsCollectRepeatedNamesAndDropMarkers)
{
    const auto lines
        = agentLines("before\n===ZELKON:TICK:1000===\n@CPU\na\n@LOAD \n@CPU\nb\n===ZELKON:END===\n@EMPTY");
    // "before" comes ahead of any heading and belongs to no section.
    const SSHStreamParser::Sections sections(lines);
    ASSERT_NE(sections.find("@CPU"), nullptr);
    // The second @CPU heading adds to the first one's lines. The end marker follows "b" directly
    // and must not show up as a third line.
    EXPECT_THAT(*sections.find("@CPU"), ElementsAre("a", "b"));
    ASSERT_NE(sections.find("@LOAD"), nullptr);
    // The heading has a trailing space, so finding it shows that names are trimmed.
    EXPECT_TRUE(sections.find("@LOAD")->empty());
    ASSERT_NE(sections.find("@EMPTY"), nullptr);
    // A null pointer means the section was not announced, whereas an announced one without lines,
    // like @EMPTY, gives an empty list.
    EXPECT_EQ(sections.find("@PROC"), nullptr);
}

// On macOS the CPU figure is estimated from the one-minute load divided by the core count, capped
// at 100 and split 70 to 30 into user and system.
TEST(SSHStreamParserTest, DarwinLoadBecomesTheCpuFigure)
{
    SSHStreamParser parser;
    // The core count has to be known before the tick, since it is the divisor for the load.
    parser.parseInitFacts(agentLines("OS=Darwin\nLOGICAL_CORES=4"));
    const auto busy = parser.parseTickBlock(agentLines("@DARWIN_LOAD\n{ 8.00 4.00 2.00 }"), 12, secondsIn(0));
    ASSERT_TRUE(busy.cpu);
    // A load of 8 on 4 cores would be 200 percent; the cap makes it 100, of which 70 is user and
    // 30 system.
    EXPECT_DOUBLE_EQ(busy.cpu->totalPercent, 100);
    EXPECT_DOUBLE_EQ(busy.cpu->userPercent, 70);
    EXPECT_DOUBLE_EQ(busy.cpu->systemPercent, 30);
    EXPECT_DOUBLE_EQ(busy.cpu->idlePercent, 0);
    EXPECT_EQ(busy.cpu->cores.size(), 4u);
    EXPECT_EQ(busy.latencyMs, 12);
    EXPECT_FALSE(
        busy.memory || busy.disk || busy.network || busy.gpu || busy.thermal || busy.ports || busy.processes);

    const auto calm = parser.parseTickBlock(agentLines("@DARWIN_LOAD\n{ 1.00 0.50 0.25 }"), 1, secondsIn(1));
    // 1.00 over 4 cores is 25 percent: 17.5 user, 7.5 system and 75 idle.
    EXPECT_DOUBLE_EQ(calm.cpu->totalPercent, 25);
    EXPECT_DOUBLE_EQ(calm.cpu->userPercent, 17.5);
    EXPECT_DOUBLE_EQ(calm.cpu->systemPercent, 7.5);
    EXPECT_DOUBLE_EQ(calm.cpu->idlePercent, 75);
    EXPECT_DOUBLE_EQ(calm.cpu->loadAverageFifteen, 0.25);
    // There is no reading per core, so the last core repeats the overall figures.
    EXPECT_EQ(calm.cpu->cores[3], (CoreCPUSample { 3, 17.5, 7.5, 75 }));

    const auto none
        = parser.parseTickBlock(agentLines("@DARWIN_VM\nPages free: 5."), std::nullopt, secondsIn(2));
    // Without a load line the CPU is still reported, as wholly idle.
    ASSERT_TRUE(none.cpu);
    EXPECT_DOUBLE_EQ(none.cpu->totalPercent, 0);
    EXPECT_DOUBLE_EQ(none.cpu->idlePercent, 100);
}

TEST(SSHStreamParserTest, DarwinProcessLines)
{
    SSHStreamParser parser;
    parser.parseInitFacts(agentLines("OS=Darwin\nLOGICAL_CORES=2"));
    const auto bundle = parser.parseTickBlock(
        agentLines("@DARWIN_PROC\n"
                   "    1     0     0 root     Ss    9104 34154540   0.0 /sbin/launchd\n"
                   "  812     1   501 alice    S   204800 4343434 250.5 /Applications/Safari "
                   "App.app/Contents/MacOS/Safari\n"
                   "  813     1   501 alice    S   1 2 3.0\n"
                   "    0     0     0 root     S   1 2 3.0 kernel_task\n"
                   "  900   abc   xyz bob      R   big 7 nan -\n"),
        std::nullopt, secondsIn(0));
    ASSERT_TRUE(bundle.processes);
    // Two of the five lines are dropped: pid 813 has no command after its numbers, and pid 0 is
    // not accepted.
    ASSERT_EQ(bundle.processes->size(), 3u);
    const ProcessEntry& launchd = bundle.processes->at(0);
    EXPECT_EQ(launchd.name, "launchd");
    // Resident memory is given in kB, hence the factor of 1024.
    EXPECT_EQ(launchd.memoryBytes, 9104u * 1024);
    EXPECT_EQ(launchd.status, ProcessStatus::running);
    const ProcessEntry& safari = bundle.processes->at(1);
    EXPECT_EQ(safari.name, "Safari");
    // The command is the rest of the line, so the space in the folder name does not end it.
    EXPECT_EQ(safari.executablePath, "/Applications/Safari App.app/Contents/MacOS/Safari");
    EXPECT_TRUE(safari.isGUIApp);
    EXPECT_EQ(safari.userName, "alice");
    EXPECT_DOUBLE_EQ(safari.cpuPercentRaw, 250.5);
    // 250.5 over 2 cores would be 125.25, which is capped at 100; the raw value above keeps the
    // full figure.
    EXPECT_DOUBLE_EQ(safari.cpuPercentNormalized, 100);
    const ProcessEntry& odd = bundle.processes->at(2);
    // Unreadable columns do not cost the line its place. The parent "abc" becomes 1, the uid "xyz"
    // becomes 0 and the memory "big" becomes 0.
    EXPECT_EQ(odd.ppid, 1);
    EXPECT_EQ(odd.uid, 0u);
    EXPECT_EQ(odd.memoryBytes, 0u);
    EXPECT_EQ(odd.name, "-");
    // The lines carry no thread count, so each process counts as one thread.
    EXPECT_EQ(bundle.totalThreads, 3);
    EXPECT_EQ(bundle.guiAppCount, 1);
}

// Covers df tables with and without a type column, and what happens to rows that describe no real
// volume.
TEST(SSHStreamParserTest, DfVolumesTypedAndUntyped)
{
    const LineViews typed("Filesystem     Type     1024-blocks     Used Available Capacity Mounted on\n"
                          "/dev/vda1      ext4        41152736 12345678  26711812      32% /\n"
                          "tmpfs          tmpfs        1018068        0   1018068       0% /dev/shm\n"
                          "/dev/vdb1      XFS        104806400  1000000 103806400       1% /srv/My Data\n"
                          "/dev/vdb2      ext4               0        0         0       0% /empty\n"
                          "/dev/vdb3      ext4           -1024        0         0       0% /negative\n"
                          "/dev/vdb4      ext4            1024        0         x       0% /unreadable\n"
                          "/dev/vda1      ext4        41152736 12345678  26711812      32% /\n"
                          "broken line\n");
    const auto volumes = SSHStreamParser::parseDfVolumes(typed);
    // Only / and /srv/My Data remain. The others go because they are tmpfs, have a total of zero
    // or below, have an unreadable free size, repeat a mount path already seen, or are no table
    // row at all.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].name, "Root (/)");
    EXPECT_EQ(volumes[0].totalBytes, 41152736ULL * 1024);
    EXPECT_EQ(volumes[0].availableBytes, 26711812ULL * 1024);
    EXPECT_TRUE(volumes[0].isInternal);
    // The mount path runs to the end of the line, so its space is kept; the name is its last part.
    EXPECT_EQ(volumes[1].id, "/srv/My Data");
    EXPECT_EQ(volumes[1].name, "My Data");

    const LineViews untyped("Filesystem 1024-blocks Used Available Capacity Mounted on\n"
                            "/dev/disk3s1s1 494384795 10408436 186254360 6% /\n"
                            "devfs 205 205 0 100% /dev\n"
                            "map auto_home 0 0 0 100% /System/Volumes/Data/home\n");
    const auto mac = SSHStreamParser::parseDfVolumes(untyped);
    // With no type column, devfs cannot be recognised by its type, so /dev stays in the list. The
    // auto_home row, with its zero sizes, is dropped.
    ASSERT_EQ(mac.size(), 2u);
    EXPECT_EQ(mac[1].name, "dev");
    // A full volume is valid: zero is refused as a total but accepted as the free size.
    EXPECT_EQ(mac[1].availableBytes, 0u);

    const LineViews tmpfsRoot("h\nnone tmpfs 100 1 99 1% /\nnone tmpfs 200 1 99 1% /\n");
    const auto root = SSHStreamParser::parseDfVolumes(tmpfsRoot);
    // A tmpfs is kept when it is mounted at /, as it is then the root of the host. Of two rows for
    // the same path the first wins: 100 kB gives 102400 bytes, not 204800.
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].totalBytes, 102400u);
    // The first line is skipped as the heading, which leaves nothing to read.
    EXPECT_TRUE(SSHStreamParser::parseDfVolumes(LineViews("only a heading")).empty());
}

TEST(SSHStreamParserTest, HostAndPortSplit)
{
    using Split = std::optional<std::pair<std::string, std::uint16_t>>;
    // The split is at the last colon, so ":::22" gives "::" and 22. Brackets are removed, a zone
    // such as %eth0 stays, and an empty host becomes "*". The port must be a number from 1 to
    // 65535; "*", 0, 65536 or a missing colon give no result.
    const std::pair<std::string_view, Split> cases[] = {
        { "[::]:22", Split { { "::", 22 } } },
        { ":8080", Split { { "*", 8080 } } },
        { "0.0.0.0:22", Split { { "0.0.0.0", 22 } } },
        { "*:68", Split { { "*", 68 } } },
        { "127.0.0.53%lo:53", Split { { "127.0.0.53%lo", 53 } } },
        { "[fe80::1%eth0]:546", Split { { "fe80::1%eth0", 546 } } },
        { "[]:1", Split { { "*", 1 } } },
        { ":::22", Split { { "::", 22 } } },
        { "0.0.0.0:*", std::nullopt },
        { "0.0.0.0:0", std::nullopt },
        { "0.0.0.0:65536", std::nullopt },
        { "localhost", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(SSHStreamParser::splitHostPort(address), expected) << address;
    }
}

}
}
