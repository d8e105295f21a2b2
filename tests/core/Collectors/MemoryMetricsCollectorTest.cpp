/*
 * Checks how kernel memory counters become a snapshot of used, app, wired, compressed and cached
 * memory, and how a pressure level is chosen. Recorded or temporary trees stand in for /proc and
 * give exact figures, and rewriting a temporary tree between samples exercises the paging deltas
 * and the pressure sources. Tables pin the pressure limits. The last tests read the real machine:
 * one compares with free, the other has a child process touch 512 MiB and looks for the growth in
 * app memory.
 */
#include "core/Collectors/MemoryMetricsCollector.hpp"

#include "core/Platform/linux/CapturedCommand.hpp"
#include "core/Platform/linux/LinuxMemoryReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvantis
{
namespace
{

// The proc figures are in KiB and the collector takes its total in bytes.
constexpr std::uint64_t fixtureTotal = 16318412ull * 1024;

TEST(MemoryMetricsCollector, MapsZramZswapAndSlabIntoTheComposition)
{
    MemoryMetricsCollector collector(
        fixtureTotal, std::make_shared<LinuxMemoryReader>(test::fixturePath("meminfo-zram-zswap"), 4096));
    const auto snapshot = collector.sample();
    // used = MemTotal - MemAvailable, as `free` shows it.
    EXPECT_EQ(snapshot.usedBytes, (16318412ull - 6234560) * 1024);
    EXPECT_EQ(snapshot.availableBytes, 6234560ull * 1024);
    EXPECT_EQ(snapshot.wiredBytes, 819200ull * 1024);
    // Zswap pool plus zram memory in use.
    EXPECT_EQ(snapshot.compressedBytes, 102400ull * 1024 + 293601280);
    // App memory is the remainder of used memory, so the three parts add up to the whole.
    EXPECT_EQ(snapshot.appMemoryBytes, snapshot.usedBytes - snapshot.wiredBytes - snapshot.compressedBytes);
    // Buffers + Cached - Shmem + SReclaimable.
    EXPECT_EQ(snapshot.cachedFilesBytes, (204800ull + 5242880 - 409600 + 512000) * 1024);
    EXPECT_EQ(snapshot.freeBytes, 1203456ull * 1024);
    EXPECT_EQ(snapshot.activeBytes, 7340032ull * 1024);
    EXPECT_EQ(snapshot.inactiveBytes, 4194304ull * 1024);
    EXPECT_EQ(snapshot.swapTotalBytes, 8388604ull * 1024);
    EXPECT_EQ(snapshot.swapUsedBytes, (8388604ull - 6291452) * 1024);
    EXPECT_EQ(snapshot.totalBytes, fixtureTotal);
    // Deltas need an earlier sample, so the first one reports none, whatever the totals since boot
    // are.
    EXPECT_EQ(snapshot.pageinsDelta, 0u);
    EXPECT_EQ(snapshot.pageoutsDelta, 0u);
    EXPECT_EQ(snapshot.pressure, MemoryPressureLevel::normal);
}

TEST(MemoryMetricsCollector, PagingDeltasCountPagesAndAResetCountsAsZero)
{
    test::TemporaryFolder tree;
    tree.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 500 kB\n");
    tree.write("proc/vmstat", "pswpin 100\npswpout 50\n");
    MemoryMetricsCollector collector(1000 * 1024, std::make_shared<LinuxMemoryReader>(tree.path(), 4096));
    // Sets the baseline of 100 and 50; the next sample then gives 130 - 100 = 30 and 55 - 50 = 5.
    EXPECT_EQ(collector.sample().pageinsDelta, 0u);
    tree.write("proc/vmstat", "pswpin 130\npswpout 55\n");
    auto snapshot = collector.sample();
    EXPECT_EQ(snapshot.pageinsDelta, 30u);
    EXPECT_EQ(snapshot.pageoutsDelta, 5u);
    // Only the page-in total falls, from 130 to 7. An unsigned subtraction would wrap to a huge
    // number, so that delta is 0, while page-outs still count 60 - 55 = 5.
    tree.write("proc/vmstat", "pswpin 7\npswpout 60\n");
    snapshot = collector.sample();
    EXPECT_EQ(snapshot.pageinsDelta, 0u);
    EXPECT_EQ(snapshot.pageoutsDelta, 5u);
    // The lower total became the new previous value.
    tree.write("proc/vmstat", "pswpin 10\npswpout 60\n");
    // Measured from 7, not from the older 130: 10 - 7 = 3.
    EXPECT_EQ(collector.sample().pageinsDelta, 3u);
}

TEST(MemoryMetricsCollector, UnreadableOrTruncatedMeminfoFallsBack)
{
    test::TemporaryFolder empty;
    // With no meminfo to read, the total handed to the collector is kept and all of it is reported
    // as free.
    MemoryMetricsCollector missing(4096 * 1000, std::make_shared<LinuxMemoryReader>(empty.path(), 4096));
    const auto fallback = missing.sample();
    EXPECT_EQ(fallback.totalBytes, 4096000u);
    EXPECT_EQ(fallback.availableBytes, 4096000u);
    EXPECT_EQ(fallback.freeBytes, 4096000u);
    EXPECT_EQ(fallback.usedBytes, 0u);
    EXPECT_EQ(fallback.appMemoryBytes, 0u);
    EXPECT_EQ(fallback.pressure, MemoryPressureLevel::normal);

    // No MemAvailable: free plus caches stand in; no PSI: the ratio decides (99.9 % used).
    MemoryMetricsCollector truncated(
        8000000ull * 1024, std::make_shared<LinuxMemoryReader>(test::fixturePath("meminfo-truncated"), 4096));
    const auto snapshot = truncated.sample();
    // The free and cache figures in this tree add up to only 20 KiB.
    EXPECT_EQ(snapshot.usedBytes, (8000000ull - 20) * 1024);
    // Nothing is known of wired or compressed memory, so app memory takes all that is used.
    EXPECT_EQ(snapshot.appMemoryBytes, snapshot.usedBytes);
    EXPECT_EQ(snapshot.pressure, MemoryPressureLevel::critical);
}

TEST(MemoryMetricsCollector, UsedIsCappedAtTheGivenTotal)
{
    test::TemporaryFolder tree;
    // MemTotal is twice the total given to the collector. Used would be 2000 KiB but is cut to
    // 1000.
    tree.write("proc/meminfo", "MemTotal: 2000 kB\nMemAvailable: 0 kB\nSlab: 4000 kB\n");
    MemoryMetricsCollector collector(1000 * 1024, std::make_shared<LinuxMemoryReader>(tree.path(), 4096));
    const auto snapshot = collector.sample();
    EXPECT_EQ(snapshot.usedBytes, 1000u * 1024);
    EXPECT_EQ(snapshot.availableBytes, 0u);
    EXPECT_EQ(snapshot.wiredBytes, 2000u * 1024);
    // Wired memory alone exceeds used memory here, so the remainder stops at 0 instead of wrapping
    // below it.
    EXPECT_EQ(snapshot.appMemoryBytes, 0u);
}

TEST(MemoryPressure, KernelLevelOrTheRatioOfUsedMemory)
{
    struct Case {
        std::optional<int> level;
        std::uint64_t used;
        std::uint64_t total;
        MemoryPressureLevel expected;
    };
    // Levels 1, 2 and 4 settle the answer whatever the ratio, so 9999 of 10000 is still normal at
    // level 1. Level 3 or no level leaves it to the ratio: above 72 % is a warning and above 88 %
    // is critical, with the limits themselves on the milder side. A total of 0 must not be divided
    // by and counts as normal.
    const Case cases[] = {
        { 2, 1000, 10000, MemoryPressureLevel::warning },
        { 4, 0, 10000, MemoryPressureLevel::critical },
        { 1, 9999, 10000, MemoryPressureLevel::normal },
        { 3, 8800, 10000, MemoryPressureLevel::warning },
        { 3, 8801, 10000, MemoryPressureLevel::critical },
        { std::nullopt, 7200, 10000, MemoryPressureLevel::normal },
        { std::nullopt, 7201, 10000, MemoryPressureLevel::warning },
        { std::nullopt, 5, 0, MemoryPressureLevel::normal },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readMemoryPressure(c.level, c.used, c.total), c.expected)
            << c.level.value_or(-1) << " " << c.used << "/" << c.total;
    }
}

TEST(MemoryPressure, StallsStandInForTheKernelLevel)
{
    struct Case {
        std::optional<MemoryStall> stall;
        std::optional<int> expected;
    };
    // Tasks all stalled for at least 10 % of the time give level 4; otherwise some stalled for at
    // least 10 % give level 2. Below both limits there is no level, not a normal one, so the ratio
    // gets its say. A missing full figure leaves the decision to the other.
    const Case cases[] = {
        { MemoryStall { .someAvg10 = 50, .fullAvg10 = 10 }, 4 },
        { MemoryStall { .someAvg10 = 10, .fullAvg10 = 9.99 }, 2 },
        { MemoryStall { .someAvg10 = 9.99, .fullAvg10 = 0 }, std::nullopt },
        { MemoryStall { .someAvg10 = 12, .fullAvg10 = std::nullopt }, 2 },
        { std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernelPressureLevel(c.stall), c.expected);
    }

    // A heavy stall with little memory in use is critical; high use without a stall still warns.
    test::TemporaryFolder tree;
    // Just 10 % is in use, which the ratio would call normal; the full stall of 12.5 overrules it.
    tree.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 900 kB\n");
    tree.write("proc/pressure/memory",
        "some avg10=40.00 avg60=1 avg300=1 total=1\nfull avg10=12.50 avg60=1 "
        "avg300=1 total=1\n");
    MemoryMetricsCollector collector(1000 * 1024, std::make_shared<LinuxMemoryReader>(tree.path(), 4096));
    EXPECT_EQ(collector.sample().pressure, MemoryPressureLevel::critical);
    // Now 80 % is in use and the stalls are zero, so no level is given and the 72 % limit decides.
    tree.write("proc/meminfo", "MemTotal: 1000 kB\nMemAvailable: 200 kB\n");
    tree.write("proc/pressure/memory",
        "some avg10=0.00 avg60=0 avg300=0 total=0\nfull avg10=0.00 avg60=0 "
        "avg300=0 total=0\n");
    EXPECT_EQ(collector.sample().pressure, MemoryPressureLevel::warning);
}

// `free -b`: the Mem: and Swap: rows as numbers.
struct FreeFigures {
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t swapTotal = 0;
    std::uint64_t swapUsed = 0;
};

// Picks the total and used columns of the two rows by their labels. No output gives nullopt, while
// a number that does not parse becomes 0 and fails the comparison later.
std::optional<FreeFigures> runFree()
{
    const auto output = runCapturingOutput({ "/usr/bin/free", "-b" }, std::chrono::seconds(10));
    if (!output) {
        return std::nullopt;
    }
    FreeFigures figures;
    for (const auto line : linux_text::splitLines(*output)) {
        const auto pieces = linux_text::splitWhitespace(line);
        if (pieces.size() >= 3 && pieces[0] == "Mem:") {
            figures.total = linux_text::parseUnsigned(pieces[1]).value_or(0);
            figures.used = linux_text::parseUnsigned(pieces[2]).value_or(0);
        } else if (pieces.size() >= 3 && pieces[0] == "Swap:") {
            figures.swapTotal = linux_text::parseUnsigned(pieces[1]).value_or(0);
            figures.swapUsed = linux_text::parseUnsigned(pieces[2]).value_or(0);
        }
    }
    return figures;
}

std::uint64_t thisMachineTotal()
{
    LinuxMemoryReader reader;
    // Throws when the counters or MemTotal cannot be read, which fails the test instead of
    // comparing with a made-up total.
    return reader.readCounters().value().memTotalKiB.value() * 1024;
}

TEST(MemoryMetricsCollector, AgreesWithFreeOnThisMachine)
{
    MemoryMetricsCollector collector(thisMachineTotal());
    const auto snapshot = collector.sample();
    const auto free = runFree();
    ASSERT_TRUE(free.has_value()) << "free -b did not run";
    EXPECT_EQ(snapshot.totalBytes, free->total);
    // The two readings are taken one after the other on a running machine, so 1 % of difference is
    // allowed.
    EXPECT_NEAR(static_cast<double>(snapshot.usedBytes), static_cast<double>(free->used),
        0.01 * static_cast<double>(free->used));
    EXPECT_EQ(snapshot.swapTotalBytes, free->swapTotal);
    // The margin comes from the swap total, since used swap may well be 0 and would leave no room
    // at all.
    EXPECT_NEAR(static_cast<double>(snapshot.swapUsedBytes), static_cast<double>(free->swapUsed),
        0.01 * static_cast<double>(free->swapTotal));
    EXPECT_EQ(snapshot.appMemoryBytes + snapshot.wiredBytes + snapshot.compressedBytes, snapshot.usedBytes);
}

// One try: a child maps 512 MiB and waits; the parent samples, lets it touch every page and
// samples again as soon as it is done, so little else happens in between.
std::optional<double> appMemoryGrowthOfATouchingChild(MemoryMetricsCollector& collector)
{
    constexpr std::size_t size = 512u << 20;
    // One pipe for each direction. The steps must alternate: mapped, first sample, go, touched,
    // second sample, release.
    int toParent[2];
    int toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Private anonymous memory takes no physical pages until it is written, so the first
        // sample does not see the block yet.
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // A failed mapping is reported as 'n', but the child still plays every step, so the
        // parent's reads and writes keep their partner.
        char byte = block == MAP_FAILED ? 'n' : 'y';
        (void)!write(toParent[1], &byte, 1);
        (void)!read(toChild[0], &byte, 1);
        if (block != MAP_FAILED) {
            std::memset(block, 0x5a, size);
        }
        (void)!write(toParent[1], &byte, 1);
        (void)!read(toChild[0], &byte, 1);
        _exit(0);
    }
    // Starts as failure, so a read that brings nothing is not taken for success.
    char answer = 'n';
    (void)!read(toParent[0], &answer, 1);
    const auto before = collector.sample();
    char signal = 'g';
    (void)!write(toChild[1], &signal, 1);
    (void)!read(toParent[0], &signal, 1);
    // The child still waits for its release here, so its touched pages are counted.
    const auto after = collector.sample();
    (void)!write(toChild[1], &signal, 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : { toParent[0], toParent[1], toChild[0], toChild[1] }) {
        close(fd);
    }
    // Checked after the child is reaped and the pipes are closed, so a failed try leaves nothing
    // behind.
    if (answer != 'y') {
        return std::nullopt;
    }
    // Converted before subtracting, because app memory can also shrink and the unsigned difference
    // would wrap.
    return static_cast<double>(after.appMemoryBytes) - static_cast<double>(before.appMemoryBytes);
}

TEST(MemoryMetricsCollector, AChildTouching512MiBRaisesAppMemoryByAboutThat)
{
    // Other programs on the machine allocate and free too: the best of five tries counts.
    constexpr double expected = 512.0 * 1024 * 1024;
    MemoryMetricsCollector collector(thisMachineTotal());
    // Starting at 0 makes the first error the full 512 MiB, so a try replaces it only when it
    // comes nearer than that.
    double closest = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto growth = appMemoryGrowthOfATouchingChild(collector);
        ASSERT_TRUE(growth.has_value()) << "the child could not map 512 MiB";
        if (std::abs(*growth - expected) < std::abs(closest - expected)) {
            closest = *growth;
        }
        // Within 15 %, about 435 to 589 MiB, further tries could not change the verdict.
        if (std::abs(closest - expected) < 0.15 * expected) {
            break;
        }
    }
    EXPECT_NEAR(closest, expected, 0.15 * expected);
}

}
}
