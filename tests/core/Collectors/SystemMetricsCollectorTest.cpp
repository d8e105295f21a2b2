/*
 * Checks how CPU shares per core and for the whole machine come from the difference between two
 * tick readings. Most tests use a reader with recorded values: prime() or an earlier sample() sets
 * the baseline, and the next sample() is measured against it. The last test runs a real child
 * pinned to one core and looks for its load at that core's place in the snapshot.
 */
#include "core/Collectors/SystemMetricsCollector.hpp"

#include "core/Platform/linux/LinuxCpuReader.hpp"
#include "core/Platform/linux/SysfsText.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvantis
{
namespace
{

// Hands out recorded tick readings one per call.
class RecordedCpuReader final : public CpuReader
{
public:
    explicit RecordedCpuReader(
        std::deque<std::vector<CpuTicks>> readings, std::optional<std::array<double, 3>> load = std::nullopt)
        : readings_(std::move(readings))
        , load_(load)
    {
    }
    // Taking from an empty queue is undefined, so a test must supply one reading for each prime()
    // and sample() it calls.
    std::vector<CpuTicks> readTicks() override
    {
        auto next = readings_.front();
        readings_.pop_front();
        return next;
    }
    std::optional<std::array<double, 3>> readLoadAverages() override { return load_; }

private:
    std::deque<std::vector<CpuTicks>> readings_;
    std::optional<std::array<double, 3>> load_;
};

CPUSnapshot sampleAfterPrime(std::vector<CpuTicks> first, std::vector<CpuTicks> second)
{
    SystemMetricsCollector collector(std::make_shared<RecordedCpuReader>(
        std::deque<std::vector<CpuTicks>> { std::move(first), std::move(second) }));
    collector.prime();
    return collector.sample();
}

TEST(SystemMetricsCollector, NiceCountsAsUserAndOneCoreGivesTheMachineTotal)
{
    // The differences are user 30, system 20, idle 40 and nice 10, together 100 ticks. User is 30
    // + 10 = 40 percent, and the total is user plus system, 60.
    const auto snapshot = sampleAfterPrime({ { .user = 100, .system = 100, .idle = 100, .nice = 100 } },
        { { .user = 130, .system = 120, .idle = 140, .nice = 110 } });
    ASSERT_EQ(snapshot.cores.size(), 1u);
    EXPECT_DOUBLE_EQ(snapshot.cores[0].userPercent, 40);
    EXPECT_DOUBLE_EQ(snapshot.cores[0].systemPercent, 20);
    EXPECT_DOUBLE_EQ(snapshot.cores[0].idlePercent, 40);
    EXPECT_DOUBLE_EQ(snapshot.totalPercent, 60);
    EXPECT_DOUBLE_EQ(snapshot.idlePercent, 40);
}

TEST(SystemMetricsCollector, ACounterThatWentBackCountsAsZeroForThatInterval)
{
    // A 64-bit counter does not wrap: going from 4 294 967 290 to 4 is a reset, not +10.
    const auto snapshot = sampleAfterPrime({ { .user = 4'294'967'290, .system = 0, .idle = 0, .nice = 0 } },
        { { .user = 4, .system = 20, .idle = 80, .nice = 0 } });
    // The user difference counts as 0, so the interval has 20 + 80 = 100 ticks and the other
    // shares come out as 20 and 80.
    EXPECT_DOUBLE_EQ(snapshot.cores[0].userPercent, 0);
    EXPECT_DOUBLE_EQ(snapshot.cores[0].systemPercent, 20);
    EXPECT_DOUBLE_EQ(snapshot.cores[0].idlePercent, 80);
}

TEST(SystemMetricsCollector, NewCoresAndIdleIntervalsReportIdle)
{
    const CpuTicks busy { .user = 50, .system = 50, .idle = 0, .nice = 0 };
    // The first reading knows one core, the second two. Without a baseline the 100 ticks of the
    // new core are its whole past, and must not show up as present load.
    const auto snapshot = sampleAfterPrime({ {} }, { {}, busy });
    ASSERT_EQ(snapshot.cores.size(), 2u);
    // Core 0 had no ticks at all in the interval, core 1 no previous reading.
    for (const auto& core : snapshot.cores) {
        EXPECT_EQ(core.userPercent, 0);
        EXPECT_EQ(core.systemPercent, 0);
        EXPECT_EQ(core.idlePercent, 100);
    }
    EXPECT_EQ(snapshot.cores[1].id, 1);
    EXPECT_EQ(snapshot.totalPercent, 0);
}

TEST(SystemMetricsCollector, UnreadableTicksGiveNoCoresButKeepTheLoadAverages)
{
    // The first reading is empty, as when the ticks cannot be read. Idle is then 0 as well, which
    // sets this apart from an idle machine with 100.
    SystemMetricsCollector collector(std::make_shared<RecordedCpuReader>(
        std::deque<std::vector<CpuTicks>> { {}, { { .user = 1, .system = 1, .idle = 1, .nice = 0 } } },
        std::array<double, 3> { 1.5, 1.0, 0.5 }));
    auto snapshot = collector.sample();
    EXPECT_TRUE(snapshot.cores.empty());
    EXPECT_EQ(snapshot.totalPercent, 0);
    EXPECT_EQ(snapshot.userPercent, 0);
    EXPECT_EQ(snapshot.systemPercent, 0);
    EXPECT_EQ(snapshot.idlePercent, 0);
    EXPECT_EQ(snapshot.loadAverageOne, 1.5);
    EXPECT_EQ(snapshot.loadAverageFifteen, 0.5);
    // The next good reading has nothing to compare with.
    snapshot = collector.sample();
    ASSERT_EQ(snapshot.cores.size(), 1u);
    // The empty reading left no baseline, so the core is handled like a new one and reports idle.
    EXPECT_EQ(snapshot.cores[0].idlePercent, 100);
}

// Lists the N of the "cpuN" lines in file order; the size check skips the bare "cpu" line with the
// sums. A CPU's place in this list is its index in the snapshot, which differs from its number
// when one is offline: with 0, 2, 3 online, CPU 2 has index 1.
std::vector<std::uint64_t> onlineCpuNumbers()
{
    std::vector<std::uint64_t> numbers;
    const auto text = linux_text::readFile("/proc/stat").value_or("");
    for (const auto line : linux_text::splitLines(text)) {
        const auto pieces = linux_text::splitWhitespace(line);
        if (!pieces.empty() && pieces[0].starts_with("cpu") && pieces[0].size() > 3) {
            if (auto number = linux_text::parseUnsigned(pieces[0].substr(3))) {
                numbers.push_back(*number);
            }
        }
    }
    return numbers;
}

TEST(SystemMetricsCollector, AChildSpinningOnOneCoreShowsOnThatCoreOfThisMachine)
{
    // The process may be confined to some CPUs, so the target comes from its own affinity mask;
    // the loop ends with the highest one allowed.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int target = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            target = cpu;
        }
    }
    const auto numbers = onlineCpuNumbers();
    const auto position = std::find(numbers.begin(), numbers.end(), static_cast<std::uint64_t>(target));
    ASSERT_NE(position, numbers.end());
    const auto index = static_cast<std::size_t>(position - numbers.begin());

    // The interval measured lies wholly inside the spin: the child says when it started.
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(target, &only);
        // Pinning comes before the byte is sent, so the spin is already tied to the target when
        // the parent starts measuring.
        sched_setaffinity(0, sizeof only, &only);
        const char byte = 's';
        (void)!write(started[1], &byte, 1);
        // The spin lasts 1.5 s and the parent measures for 1 s, which leaves half a second for
        // delays in the parent.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        volatile std::uint64_t spins = 0;
        while (std::chrono::steady_clock::now() < end) {
            spins = spins + 1;
        }
        _exit(0);
    }
    char byte = 0;
    // Blocks until the child has written its byte.
    ASSERT_EQ(read(started[0], &byte, 1), 1);
    SystemMetricsCollector collector;
    collector.prime();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto snapshot = collector.sample();
    int status = 0;
    // The child is reaped before the snapshot is checked, so a failing check leaves no zombie.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(started[0]);
    close(started[1]);

    ASSERT_EQ(snapshot.cores.size(), numbers.size());
    // A full spin would give nearly 100; the lower limit leaves room for interruptions and other
    // work on that core.
    EXPECT_GT(snapshot.cores[index].userPercent, 85) << "core " << target;
    const double cores = static_cast<double>(snapshot.cores.size());
    // Other work on the machine only adds to the total; the spinning core alone gives 100 / n.
    EXPECT_GE(snapshot.totalPercent, 0.85 * 100 / cores);
    double sum = 0;
    for (const auto& core : snapshot.cores) {
        sum += core.userPercent + core.systemPercent;
    }
    // The machine total is the mean of user plus system over the cores, capped at 100.
    EXPECT_NEAR(snapshot.totalPercent, std::min(sum / cores, 100.0), 1e-9);
    EXPECT_NEAR(snapshot.userPercent + snapshot.systemPercent + snapshot.idlePercent, 100, 1e-6);
}

}
}
