/*
 * Checks the CPU, memory, disk and network parsers against short pieces of Linux counter text. The
 * kernel's counters only add up, so most figures here come from two calls on one parser: the first
 * stores a base and the second reports the difference. Each test makes its own parser to start
 * without a base, and the secondsIn times stand in for the clock, so rates are exact numbers.
 * Counters that fall, sections that are missing and lines that are cut short are covered along
 * with the normal path.
 */
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/core/Remote/AgentLines.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace orvantis
{
namespace
{

using test::LineViews;
using test::secondsIn;

// Stands for a section that the agent did not send.
const LineViews noLines("");

TEST(SSHStreamParserLinuxSystemTest, CpuFirstSampleIsIdleAndTheSecondShowsTheDelta)
{
    SSHStreamParser parser;
    const auto first = parser.parseLinuxCPU(LineViews("cpu 100 0 50 850\ncpu0 100 0 50 850"),
        LineViews("0.54 0.61 0.70 1/200 3000"), secondsIn(0).now);
    ASSERT_TRUE(first);
    // The counters run since the host started, so one sample says nothing about the present load.
    // It is shown as fully idle.
    EXPECT_DOUBLE_EQ(first->totalPercent, 0);
    EXPECT_DOUBLE_EQ(first->idlePercent, 100);
    ASSERT_EQ(first->cores.size(), 1u);
    EXPECT_DOUBLE_EQ(first->cores[0].idlePercent, 100);
    EXPECT_DOUBLE_EQ(first->loadAverageOne, 0.54);
    EXPECT_DOUBLE_EQ(first->loadAverageFifteen, 0.70);

    const auto second = parser.parseLinuxCPU(
        LineViews("cpu 200 0 100 1700\ncpu0 200 0 100 1700"), noLines, secondsIn(1).now);
    // The differences are 100 user, 50 system and 850 idle out of 1000, which gives 10, 5 and 85
    // %. The total is user plus system.
    EXPECT_DOUBLE_EQ(second->totalPercent, 15);
    EXPECT_DOUBLE_EQ(second->userPercent, 10);
    EXPECT_DOUBLE_EQ(second->systemPercent, 5);
    EXPECT_DOUBLE_EQ(second->idlePercent, 85);
    EXPECT_EQ(second->cores[0], (CoreCPUSample { 0, 10, 5, 85 }));
    // The load averages are not carried over from the previous call.
    EXPECT_DOUBLE_EQ(second->loadAverageOne, 0);
}

TEST(SSHStreamParserLinuxSystemTest, CpuTickGroupsFoldIntoUserSystemIdle)
{
    // user+nice, system+irq+softirq+steal, idle+iowait; guest columns are ignored.
    SSHStreamParser parser;
    // A sample of zeros sets the base, so the next line's values are themselves the differences.
    parser.parseLinuxCPU(LineViews("cpu 0 0 0 0 0 0 0 0 0 0"), noLines, secondsIn(0).now);
    const auto cpu
        = parser.parseLinuxCPU(LineViews("cpu 10 10 10 30 30 5 3 2 999 999"), noLines, secondsIn(1).now);
    // 10 + 10 user, 10 + 5 + 3 + 2 system and 30 + 30 idle make 100 ticks, so the sums are also
    // the percentages. Counting the two 999 columns would swamp them.
    EXPECT_DOUBLE_EQ(cpu->userPercent, 20);
    EXPECT_DOUBLE_EQ(cpu->systemPercent, 20);
    EXPECT_DOUBLE_EQ(cpu->idlePercent, 60);
}

TEST(SSHStreamParserLinuxSystemTest, CpuCountersThatGoBackCountAsZero)
{
    SSHStreamParser parser;
    parser.parseLinuxCPU(
        LineViews("cpu 5000 0 5000 90000\ncpu0 5000 0 5000 90000"), noLines, secondsIn(0).now);
    // The host rebooted: every counter is smaller, so the interval shows no load at all.
    const auto rebooted
        = parser.parseLinuxCPU(LineViews("cpu 10 0 10 80\ncpu0 10 0 10 80"), noLines, secondsIn(1).now);
    EXPECT_DOUBLE_EQ(rebooted->totalPercent, 0);
    // No ticks gained means a total of 0, which must not be divided by. The result is idle, as for
    // a first sample.
    EXPECT_DOUBLE_EQ(rebooted->idlePercent, 100);
    // iowait alone went back: the rest still counts.
    parser.parseLinuxCPU(LineViews("cpu 100 0 100 700 100"), noLines, secondsIn(2).now);
    // Idle and iowait are added before the difference is taken: 800 becomes 850, a gain of 50
    // beside 50 user ticks. Clamping iowait on its own would count 100 idle ticks and show 33 %
    // user.
    const auto lessIowait
        = parser.parseLinuxCPU(LineViews("cpu 150 0 100 800 50"), noLines, secondsIn(3).now);
    EXPECT_DOUBLE_EQ(lessIowait->userPercent, 50);
    EXPECT_DOUBLE_EQ(lessIowait->idlePercent, 50);
}

TEST(SSHStreamParserLinuxSystemTest, CpuWithoutAggregateLineAveragesSortedCores)
{
    SSHStreamParser parser;
    // The cores arrive in reverse order and must still be matched with their own earlier counters.
    parser.parseLinuxCPU(LineViews("cpu1 0 0 0 100\ncpu0 0 0 0 100"), noLines, secondsIn(0).now);
    const auto cpu = parser.parseLinuxCPU(
        LineViews("cpu1 100 0 0 100\ncpu0 0 0 0 200\ncpu 1 2 3\ncpuX 1 2 3 4\nintr 1 2 3 4 5"), noLines,
        secondsIn(1).now);
    // "cpu 1 2 3" has too few columns and "cpuX" has no core number, so both are passed over. With
    // no usable total line, the overall figures are the mean of the cores.
    ASSERT_EQ(cpu->cores.size(), 2u);
    EXPECT_EQ(cpu->cores[0].id, 0);
    EXPECT_EQ(cpu->cores[1].id, 1);
    // Core 1 was all user time, core 0 all idle.
    EXPECT_DOUBLE_EQ(cpu->userPercent, 50);
    EXPECT_DOUBLE_EQ(cpu->idlePercent, 50);
    EXPECT_DOUBLE_EQ(cpu->totalPercent, 50);
    EXPECT_FALSE(parser.parseLinuxCPU(noLines, noLines, secondsIn(2).now));
}

// Used memory is the total minus what is available, with kB taken as 1024 bytes: 6000000 × 1024 =
// 6144000000. Pressure depends on the available share and on how much swap is in use.
TEST(SSHStreamParserLinuxSystemTest, MemoryFromAvailableAndPressure)
{
    SSHStreamParser parser;
    const auto plain = parser.parseLinuxMemory(
        LineViews("MemTotal: 8000000 kB\nMemAvailable: 2000000 kB"), noLines, secondsIn(0).now);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->usedBytes, 6144000000u);
    EXPECT_EQ(plain->availableBytes, 2048000000u);
    EXPECT_EQ(plain->wiredBytes, 0u);
    EXPECT_EQ(plain->appMemoryBytes, plain->usedBytes);
    EXPECT_DOUBLE_EQ(plain->usedPercent(), 75);
    EXPECT_EQ(plain->pressure, MemoryPressureLevel::normal);

    const auto swapping = parser.parseLinuxMemory(
        LineViews(
            "MemTotal: 8000000 kB\nMemAvailable: 2000000 kB\nSwapTotal: 1000000 kB\nSwapFree: 200000 kB"),
        noLines, secondsIn(1).now);
    // A quarter of the memory is available, as before, but 80 % of the swap is in use, and that
    // raises the level from normal to critical.
    EXPECT_EQ(swapping->pressure, MemoryPressureLevel::critical);
    EXPECT_EQ(swapping->swapUsedBytes, 800000u * 1024);

    struct Case {
        std::string_view lines;
        MemoryPressureLevel pressure;
    };
    // The cases sit close to the limits. Without swap in use, 22 % available is a warning and 23 %
    // is normal. Swap matters only while at most half the memory is available: at 50 % a swap use
    // of 40 % warns, at 51 % even full swap does not.
    const Case cases[] = {
        { "MemTotal: 100\nMemAvailable: 22", MemoryPressureLevel::warning },
        { "MemTotal: 100\nMemAvailable: 10", MemoryPressureLevel::critical },
        { "MemTotal: 100\nMemAvailable: 50\nSwapTotal: 100\nSwapFree: 60", MemoryPressureLevel::warning },
        { "MemTotal: 100\nMemAvailable: 51\nSwapTotal: 100\nSwapFree: 0", MemoryPressureLevel::normal },
        { "MemTotal: 100\nMemAvailable: 23\nSwapTotal: 100\nSwapFree: 100", MemoryPressureLevel::normal },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            parser.parseLinuxMemory(LineViews(c.lines), noLines, secondsIn(2).now)->pressure, c.pressure)
            << c.lines;
    }
}

TEST(SSHStreamParserLinuxSystemTest, MemoryWithoutAvailableAddsCachesUpToTotal)
{
    SSHStreamParser parser;
    const std::string meminfo = "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 200 kB\n"
                                "SReclaimable: 50 kB\nSlab: 80 kB\nActive: 300 kB\nInactive: 200 kB\n";
    // A later MemTotal line without a number reads 0: no snapshot.
    EXPECT_FALSE(parser.parseLinuxMemory(
        LineViews(meminfo + "MemTotal:   \nbad line: 1: 2"), noLines, secondsIn(0).now));
    // Without MemAvailable, the caches count as available: 50 + 200 + 50 = 300 kB, and 400 with
    // the free 100. The used 600 kB then split into 80 of Slab as wired and 520 for applications.
    const auto fixed = parser.parseLinuxMemory(LineViews(meminfo), noLines, secondsIn(0).now);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->cachedFilesBytes, 300u * 1024);
    EXPECT_EQ(fixed->availableBytes, 400u * 1024);
    EXPECT_EQ(fixed->usedBytes, 600u * 1024);
    EXPECT_EQ(fixed->wiredBytes, 80u * 1024);
    EXPECT_EQ(fixed->appMemoryBytes, 520u * 1024);
    EXPECT_EQ(fixed->activeBytes, 300u * 1024);
    // Free and cached add up to 180 kB of 100, so the sum is held at the total. Otherwise the
    // unsigned subtraction for used memory would wrap.
    const auto capped = parser.parseLinuxMemory(
        LineViews("MemTotal: 100 kB\nMemFree: 90 kB\nCached: 90 kB"), noLines, secondsIn(0).now);
    EXPECT_EQ(capped->availableBytes, 100u * 1024);
    EXPECT_EQ(capped->usedBytes, 0u);
}

TEST(SSHStreamParserLinuxSystemTest, SwapPagingDeltasSkipTheFirstSampleAndCountersThatGoBack)
{
    SSHStreamParser parser;
    const LineViews mem("MemTotal: 1000 kB");
    // A call without memory figures gives nothing and stores no paging base: the next call reports
    // 0, not 100 - 5 = 95.
    EXPECT_FALSE(parser.parseLinuxMemory(noLines, LineViews("pswpin 5\npswpout 5"), secondsIn(0).now));
    const auto first = parser.parseLinuxMemory(mem, LineViews("pswpin 100\npswpout 40"), secondsIn(1).now);
    EXPECT_EQ(first->pageinsDelta, 0u);
    const auto second = parser.parseLinuxMemory(mem, LineViews("pswpin 130\npswpout 45"), secondsIn(2).now);
    EXPECT_EQ(second->pageinsDelta, 30u);
    EXPECT_EQ(second->pageoutsDelta, 5u);
    // pswpin fell and pswpout is missing. Both give 0, and the lower values become the new base.
    const auto reset = parser.parseLinuxMemory(mem, LineViews("pswpin 3"), secondsIn(3).now);
    EXPECT_EQ(reset->pageinsDelta, 0u);
    EXPECT_EQ(reset->pageoutsDelta, 0u);
    const auto after = parser.parseLinuxMemory(mem, LineViews("pswpin 10\npswpout 2"), secondsIn(4).now);
    // Counted from the base just set: 10 - 3 = 7, and 2 - 0 = 2, because the missing counter was
    // stored as 0.
    EXPECT_EQ(after->pageinsDelta, 7u);
    EXPECT_EQ(after->pageoutsDelta, 2u);
}

TEST(SSHStreamParserLinuxSystemTest, DiskCountsWholeDisksOverAtLeastATenthOfASecond)
{
    // Gives seven devices the same counters for reading and writing, so a result shows how many of
    // them were counted. Partitions and loop or mapped devices repeat the traffic of whole disks
    // and must not be added.
    const auto block = [](int sectors, int ops) {
        std::string text;
        for (const char* name : { "sda", "sda1", "nvme0n1", "nvme0n1p1", "loop0", "dm-0", "mmcblk0" }) {
            text += fmt::format("   8  0 {} {} 0 {} 0 {} 0 {} 0 0 0 0\n", name, ops, sectors, ops, sectors);
        }
        return text;
    };
    SSHStreamParser parser;
    const auto first = parser.parseLinuxDisk(LineViews(block(0, 0)), secondsIn(0));
    EXPECT_DOUBLE_EQ(first->readBytesPerSec, 0);
    const auto second = parser.parseLinuxDisk(LineViews(block(1000, 10)), secondsIn(1));
    // sda, nvme0n1 and mmcblk0 count: 3 × 1000 sectors × 512 bytes.
    EXPECT_DOUBLE_EQ(second->readBytesPerSec, 1536000);
    EXPECT_DOUBLE_EQ(second->writeBytesPerSec, 1536000);
    EXPECT_DOUBLE_EQ(second->readIOPS, 30);
    // The session total starts at the first sample, so what the disk did before it is left out.
    EXPECT_EQ(second->sessionReadBytes, 1536000u);
    const auto quick = parser.parseLinuxDisk(LineViews(block(1010, 10)), secondsIn(1.02));
    // Only 0.02 s passed, but the rate is divided by 0.1 s, so a tiny interval cannot inflate it.
    EXPECT_DOUBLE_EQ(quick->readBytesPerSec, 3 * 10 * 512 / 0.1);
    const auto back = parser.parseLinuxDisk(LineViews(block(5, 1)), secondsIn(2));
    EXPECT_DOUBLE_EQ(back->readBytesPerSec, 0);
    // The fall adds nothing to the session and takes nothing away: 1010 sectors on each of three
    // disks remain.
    EXPECT_EQ(back->sessionReadBytes, 3u * 1010 * 512);
    EXPECT_FALSE(parser.parseLinuxDisk(noLines, secondsIn(3)));
}

TEST(SSHStreamParserLinuxSystemTest, NetworkRatesAddressesAndLoopback)
{
    const std::string heading
        = "Inter-|   Receive                                                |  Transmit\n"
          " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo "
          "colls carrier compressed\n";
    // wlan0 has no space after its colon, as happens with wide numbers, and must still be split
    // there. The last two lines have too few columns and no name.
    const auto netBlock = [&heading](int eth, int wlan, int lo) {
        return heading + fmt::format("    lo: {0} 1 0 0 0 0 0 0 {0} 1 0 0 0 0 0 0\n", lo)
            + fmt::format("  eth0: {0} 1 0 0 0 0 0 0 {1} 1 0 0 0 0 0 0\n", eth, eth / 2)
            + fmt::format(" wlan0:{0} 1 0 0 0 0 0 0 {0} 1 0 0 0 0 0 0\n", wlan)
            + "  dead: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n" + "short: 1 2 3\n:  1 2 3 4 5 6 7 8 9 10\n";
    };
    // Mixes one-line `ip` output with an ifconfig block, whose indented address carries no
    // interface name and is not given to eth0.
    const LineViews ip("1: lo    inet 127.0.0.1/8 scope host lo\\       valid_lft forever\n"
                       "2: eth0    inet 192.0.2.2/24 brd 192.0.2.255 scope global eth0\n"
                       "2: eth0    inet6 fe80::1/64 scope link \\       valid_lft forever\n"
                       "3: wlan0:    inet /\n"
                       "eth0: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu 1500\n"
                       "        inet 10.0.0.1  netmask 255.255.255.0  broadcast 10.0.0.255\n");
    SSHStreamParser parser;
    const auto first = parser.parseLinuxNetwork(LineViews(netBlock(1000, 0, 50)), ip, secondsIn(0));
    ASSERT_TRUE(first);
    // The loopback, the short line and the nameless one are left out, which leaves eth0, wlan0 and
    // dead.
    ASSERT_EQ(first->interfaces.size(), 3u);
    EXPECT_EQ(first->interfaces[0].id, "eth0");
    // The prefix length after the slash is cut off. For a bare "/" that would leave nothing, so it
    // is kept as it is.
    EXPECT_EQ(first->interfaces[0].addresses, (std::vector<std::string> { "192.0.2.2", "fe80::1" }));
    EXPECT_TRUE(first->interfaces[0].isUp);
    EXPECT_EQ(first->interfaces[1].addresses, (std::vector<std::string> { "/" }));
    // wlan0 has moved no bytes yet, but having an address is enough to count as up. The last
    // interface has neither.
    EXPECT_TRUE(first->interfaces[1].isUp);
    EXPECT_FALSE(first->interfaces[2].isUp);
    // The loopback's counters are stored although it is not listed.
    EXPECT_TRUE(parser.prevNetIfs().contains("lo"));

    const auto second = parser.parseLinuxNetwork(LineViews(netBlock(3000, 8000, 999999)), ip, secondsIn(2));
    // The interface with the most traffic now comes first, so positions may change between calls
    // and the id must be used to follow one.
    EXPECT_EQ(second->interfaces[0].id, "wlan0");
    EXPECT_DOUBLE_EQ(second->interfaces[0].rxBytesPerSec, 4000);
    EXPECT_DOUBLE_EQ(second->interfaces[1].rxBytesPerSec, 1000);
    EXPECT_DOUBLE_EQ(second->interfaces[1].txBytesPerSec, 500);
    // Over two seconds eth0 gained 2000 bytes and wlan0 8000, so 1000 + 4000 = 5000 a second. The
    // loopback's jump to 999999 is not in the sum.
    EXPECT_DOUBLE_EQ(second->rxBytesPerSec, 5000);
    EXPECT_DOUBLE_EQ(second->txBytesPerSec, 4500);
    EXPECT_EQ(second->sessionRxBytes, 10000u);
    EXPECT_EQ(second->sessionTxBytes, 9000u);

    // Counters that went back (an interface recreated) add nothing.
    const auto third = parser.parseLinuxNetwork(LineViews(netBlock(10, 10, 1)), LineViews(""), secondsIn(3));
    EXPECT_DOUBLE_EQ(third->rxBytesPerSec, 0);
    EXPECT_EQ(third->sessionRxBytes, 10000u);
    // Addresses come from the same call's lines and are not remembered.
    EXPECT_TRUE(third->interfaces[0].addresses.empty());
    // Addresses alone make no network record.
    EXPECT_FALSE(parser.parseLinuxNetwork(noLines, ip, secondsIn(4)));
}

TEST(SSHStreamParserLinuxSystemTest, ParserStateSurvivesAcrossBlocksAndHostFactsRefresh)
{
    // A reconnect runs the INIT again; the counters read before it stay the base of the next rates.
    SSHStreamParser parser;
    parser.parseInitFacts(test::agentLines("OS=Linux\nLOGICAL_CORES=2"));
    parser.parseTickBlock(
        test::agentLines("@CPU\ncpu 0 0 0 100\n@NET\neth0: 0 0 0 0 0 0 0 0 0 0"), 1, secondsIn(0));
    parser.parseInitFacts(test::agentLines("OS=Linux\nLOGICAL_CORES=2"));
    const auto bundle = parser.parseTickBlock(
        test::agentLines("@CPU\ncpu 50 0 0 150\n@NET\neth0: 100 0 0 0 0 0 0 0 100 0"), 1, secondsIn(1));
    // 50 of 100 new ticks are user time. Had the second INIT cleared the counters, this block
    // would be a first sample and both figures would be 0.
    EXPECT_DOUBLE_EQ(bundle.cpu->userPercent, 50);
    EXPECT_DOUBLE_EQ(bundle.network->rxBytesPerSec, 100);
}

}
}
