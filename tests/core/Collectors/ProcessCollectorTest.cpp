/*
 * Checks the collector's arithmetic, naming, caching and file handling against a made-up /proc
 * tree, with a clock that the test sets. FakeProc writes the tree into a temporary folder, and
 * Harness joins a collector to a reader of that folder. A typical test puts processes, samples at
 * one time, rewrites them, samples at a later time and compares exact values. Counters are in
 * ticks of 1/100 s, so 100 ticks within one second of clock are 100 % of a core. The reader works
 * on the folder by path, so the FakeProc must outlive its Harness.
 */
#include "core/Collectors/ProcessCollector.hpp"
#include "core/Platform/linux/LinuxProcessTableReader.hpp"

#include "tests/support/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace orvantis;
using orvantis::test::TemporaryFolder;

namespace
{

// One second in nanoseconds, the unit of the reader's clock and of Harness::at.
constexpr std::uint64_t second = 1'000'000'000;

// A reader of a recorded /proc tree whose clock the test moves.
class SteppedReader : public LinuxProcessTableReader
{
public:
    using LinuxProcessTableReader::LinuxProcessTableReader;
    // Replaces the real clock, so the interval between two samples is exact and rates can be
    // compared without a tolerance.
    std::uint64_t monotonicNanos() override { return now; }
    std::uint64_t now = second;
};

// One process as put() writes it. The defaults describe an idle, single-threaded sleeper, so a
// test names only what matters to it. A later put() starts from the defaults again: a field left
// out goes back to its default and does not keep its last value.
struct FakeProcess {
    std::int32_t pid = 100;
    std::string comm = "worker";
    char state = 'S';
    std::int32_t ppid = 1;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    int threads = 1;
    std::uint64_t startTicks = 500;
    std::uint64_t virtualBytes = 1 << 20;
    std::uint64_t residentPages = 10;
    // nullopt means there is no io file, as when the counters may not be read; a pair of zeros is
    // a readable file of a process that did no I/O.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> io
        = std::pair<std::uint64_t, std::uint64_t> { 0, 0 };
    // nullopt means there is no link, as for a kernel thread.
    std::optional<std::string> exe = std::nullopt;
    // schedstat's run time and times switched in; statm's resident pages.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> run = std::nullopt;
    // Without it there is no statm file, and the memory shown comes from residentPages in stat.
    std::optional<std::uint64_t> exactResidentPages = std::nullopt;
};

// A /proc tree under a temporary folder, with the traps real systems have.
class FakeProc
{
public:
    // btime sits after the per-CPU lines, beyond the first 4 KiB on a machine with many CPUs.
    FakeProc()
    {
        std::string stat = "cpu  1 2 3 4 5 6 7 8 9 10\n";
        // 128 lines of about 50 bytes are some 6.4 KB, so a reader that took only the first 4 KiB
        // would miss btime.
        for (int cpu = 0; cpu < 128; ++cpu) {
            stat += fmt::format("cpu{} 1234567 0 765432 98765432 1234 0 4321 0 0 0\n", cpu);
        }
        // btime is the start of the clock that start times count from: 500 ticks are 5 s, giving
        // 1,700,000,005.
        temp.write("proc/stat", stat + "intr 0\nctxt 0\nbtime 1700000000\nprocesses 5\n");
    }

    // Makes the folder match the struct exactly. Files for unset fields are removed, so nothing
    // from an earlier put() of the same pid is left behind.
    void put(const FakeProcess& p)
    {
        const auto folder = fmt::format("proc/{}", p.pid);
        // The name goes in unescaped, as the kernel writes it, so its spaces, parentheses and line
        // breaks reach the parser. The pid also serves as process group and session.
        temp.write(folder + "/stat",
            fmt::format("{} ({}) {} {} {} {} 0 -1 4194560 10 0 0 0 {} {} 0 0 20 0 {} 0 {} {} {} "
                        "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n",
                p.pid, p.comm, p.state, p.ppid, p.pid, p.pid, p.userTicks, p.systemTicks, p.threads,
                p.startTicks, p.virtualBytes, p.residentPages));
        const auto io = temp.path() / folder / "io";
        if (p.io) {
            temp.write(folder + "/io",
                fmt::format("rchar: 1\nwchar: 2\nsyscr: 3\nsyscw: 4\nread_bytes: {}\nwrite_bytes: {}\n"
                            "cancelled_write_bytes: 0\n",
                    p.io->first, p.io->second));
        } else {
            // Removing a file that does not exist is no error, so this also works at the first
            // put().
            std::filesystem::remove(io);
        }
        // Rewritten in place, as a kept descriptor sees a live process's files change.
        if (p.run) {
            // The first number is the run time and the third the times switched in; the waiting
            // time between them is fixed.
            temp.write(folder + "/schedstat", fmt::format("{} 12345 {}\n", p.run->first, p.run->second));
        } else {
            std::filesystem::remove(temp.path() / folder / "schedstat");
        }
        if (p.exactResidentPages) {
            temp.write(folder + "/statm", fmt::format("256 {} 5 1 0 30 0\n", *p.exactResidentPages));
        } else {
            std::filesystem::remove(temp.path() / folder / "statm");
        }
        const auto exe = temp.path() / folder / "exe";
        // create_symlink fails on an existing name, so the old link goes first. The target need
        // not exist, because only the link's text matters.
        std::filesystem::remove(exe);
        if (p.exe) {
            std::filesystem::create_symlink(*p.exe, exe);
        }
    }

    // Takes the whole folder away, as when a process has ended and been reaped.
    void remove(std::int32_t pid) { std::filesystem::remove_all(temp.path() / "proc" / std::to_string(pid)); }
    void chown(std::int32_t pid, uid_t uid)
    {
        // Giving a folder to another user needs root. A failed ASSERT here leaves only this
        // function, but still marks the test as failed.
        ASSERT_EQ(::chown((temp.path() / "proc" / std::to_string(pid)).c_str(), uid, 0), 0)
            << "tests run as root";
    }
    void putEnergy(std::uint64_t microjoules)
    {
        // A running total in microjoules; power comes from the difference between two samples.
        temp.write("sys/class/powercap/intel-rapl:0/energy_uj", std::to_string(microjoules) + "\n");
    }

    TemporaryFolder temp;
};

// Builds a collector over a FakeProc. The collector owns the reader, and the harness keeps a plain
// pointer to it to move the clock and count descriptors. Several harnesses can read one tree, each
// with its own history.
struct Harness {
    explicit Harness(FakeProc& proc, int cores = 8, LinuxProcessTableReader::Options options = {})
    {
        auto owned = std::make_unique<SteppedReader>(proc.temp.path(), options);
        // Taken before the move: moving the unique_ptr leaves the reader at the same address, and
        // the pointer is good for as long as the collector keeps it.
        reader = owned.get();
        collector = std::make_unique<ProcessCollector>(cores, std::move(owned));
    }
    ProcessCollector::Sample at(
        std::uint64_t nanos, const std::unordered_map<std::int32_t, RunningAppMetadata>& apps = {})
    {
        // The clock is set before sampling, since the collector reads it while it samples. Times
        // are absolute, so a test can also repeat one.
        reader->now = nanos;
        return collector->sample(apps);
    }
    SteppedReader* reader;
    std::unique_ptr<ProcessCollector> collector;
};

// Throws for a missing pid, which ends the test at once. It returns a copy, so it may be called on
// a temporary sample, and a const reference bound to the result stays valid.
ProcessEntry find(const ProcessCollector::Sample& sample, std::int32_t pid)
{
    for (const auto& entry : sample.processes) {
        if (entry.pid == pid) {
            return entry;
        }
    }
    throw std::runtime_error("pid " + std::to_string(pid) + " not listed");
}

}

// The kernel does not escape the name in stat, so only the last ")" marks its end: pid 104 is
// written as "104 () ) )) S 1". Stopping at an earlier one would shift all the fields that follow.
TEST(ProcessCollector, NamesWithSpacesParenthesesAndLineBreaksAreReadWhole)
{
    FakeProc proc;
    const std::pair<std::int32_t, std::string> names[] = {
        { 101, "my (weird) app" },
        { 102, "tab) (x" },
        { 103, "two\nlines" },
        { 104, ") ) )" },
        { 105, "bad \xff byte" },
        { 106, "" },
    };
    for (const auto& [pid, comm] : names) {
        proc.put({ .pid = pid, .comm = comm });
    }
    Harness harness(proc);
    const auto sample = harness.at(second);
    ASSERT_EQ(sample.processes.size(), std::size(names));
    EXPECT_EQ(find(sample, 101).name, "my (weird) app");
    EXPECT_EQ(find(sample, 102).name, "tab) (x");
    EXPECT_EQ(find(sample, 103).name, "two\nlines");
    EXPECT_EQ(find(sample, 104).name, ") ) )");
    // 0xff is not valid UTF-8 and is shown as the replacement character. An empty name falls back
    // to the pid, so no row is left without a label.
    EXPECT_EQ(find(sample, 105).name, "bad \uFFFD byte");
    EXPECT_EQ(find(sample, 106).name, "PID 106");
    // The fields after the name are read from the right place despite it.
    EXPECT_EQ(find(sample, 103).virtualMemoryBytes, 1u << 20);
    // Ten pages, so 40,960 bytes with pages of 4 KiB.
    EXPECT_EQ(find(sample, 104).memoryBytes, 10u * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
}

// The executable's file name comes before the kernel's short name, which serves only where there
// is no link. The link's text is taken as it stands: a " (deleted)" ending stays in the name, and
// a relative target is not resolved.
TEST(ProcessCollector, NameFollowsPathThenShortNameAndChangesBetweenSamples)
{
    FakeProc proc;
    proc.put({ .pid = 200, .comm = "kworker/0:1" });
    proc.put({ .pid = 201, .comm = "python3", .exe = "/usr/lib/tool/real name (deleted)" });
    proc.put({ .pid = 202, .comm = "short", .exe = "relative" });
    Harness harness(proc);
    auto sample = harness.at(second);
    EXPECT_EQ(find(sample, 200).name, "kworker/0:1");
    EXPECT_EQ(find(sample, 200).executablePath, "");
    EXPECT_EQ(find(sample, 201).name, "real name (deleted)");
    EXPECT_EQ(find(sample, 201).executablePath, "/usr/lib/tool/real name (deleted)");
    EXPECT_EQ(find(sample, 202).name, "relative");

    // The pid and start time are unchanged, so this is the same process under a new name, and the
    // name must not be kept from the first sample.
    proc.put({ .pid = 200, .comm = "renamed (now)" });
    sample = harness.at(2 * second);
    EXPECT_EQ(find(sample, 200).name, "renamed (now)");
}

// An application record's name wins over the file name, but an empty one counts as none: pid 303
// is shown as "editor", after its executable, and not as "empty", its short name.
TEST(ProcessCollector, RunningApplicationsGiveNameBundleAndGuiFlag)
{
    FakeProc proc;
    proc.put({ .pid = 300, .comm = "code", .exe = "/usr/share/code/code" });
    proc.put({ .pid = 301, .comm = "app", .exe = "/Applications/X.app/Contents/MacOS/X" });
    proc.put({ .pid = 302, .comm = "helper" });
    proc.put({ .pid = 303, .comm = "empty", .exe = "/opt/e/editor" });
    const std::unordered_map<std::int32_t, RunningAppMetadata> apps {
        { 300, { 300, "Code Editor", "com.example.code", std::nullopt, true } },
        { 302, { 302, "", std::nullopt, "/opt/Helper.app/Contents/MacOS/helper", false } },
        { 303, { 303, "", std::nullopt, std::nullopt, true } },
    };
    Harness harness(proc);
    const auto sample = harness.at(second, apps);
    EXPECT_EQ(find(sample, 300).name, "Code Editor");
    EXPECT_EQ(find(sample, 300).bundleIdentifier, "com.example.code");
    EXPECT_TRUE(find(sample, 300).isGUIApp);
    // With no record, the ".app/Contents/MacOS/" form of the path is enough to mark it as a GUI
    // application. Where a record exists its flag wins: pid 302 has such a path too and is not
    // marked.
    EXPECT_TRUE(find(sample, 301).isGUIApp) << "a bundle path with no application record";
    EXPECT_EQ(find(sample, 301).bundleIdentifier, std::nullopt);
    // No readable path: the application's bundle path stands in; its record decides the GUI flag.
    EXPECT_EQ(find(sample, 302).executablePath, "/opt/Helper.app/Contents/MacOS/helper");
    EXPECT_EQ(find(sample, 302).name, "helper");
    EXPECT_FALSE(find(sample, 302).isGUIApp);
    EXPECT_EQ(find(sample, 303).name, "editor");
}

// A rate needs an earlier reading, so the first sample shows totals with rates of zero. The three
// processes cover a normal rise, counters that go back, and counters that cannot be read.
TEST(ProcessCollector, RatesComeFromTheSecondSample)
{
    FakeProc proc;
    proc.put({ .pid = 400, .state = 'R', .userTicks = 100, .systemTicks = 50, .io = { { 10'000, 4'000 } } });
    proc.put({ .pid = 401, .userTicks = 900, .io = { { 50'000, 50'000 } } });
    proc.put({ .pid = 402, .io = std::nullopt }); // another user's counters, unreadable
    Harness harness(proc, 8);
    auto first = harness.at(10 * second);
    for (const auto& entry : first.processes) {
        EXPECT_EQ(entry.cpuPercentRaw, 0);
        EXPECT_EQ(entry.diskReadBytesPerSec, 0u);
        EXPECT_EQ(entry.diskWriteBytesPerSec, 0u);
        EXPECT_EQ(entry.powerWattsEstimate, 0);
        // Pid 400 is in state R but still shows as sleeping: its CPU rate is 0 here, and R counts
        // as running only from 0.05 %.
        EXPECT_EQ(entry.status, ProcessStatus::sleeping) << entry.pid;
    }
    EXPECT_EQ(find(first, 400).diskReadBytes, 10'000u);
    // 100 ticks are 1.0 s and 50 ticks 0.5 s. Totals need no earlier sample, unlike rates.
    EXPECT_DOUBLE_EQ(find(first, 400).cpuUserSeconds, 1.0);
    EXPECT_DOUBLE_EQ(find(first, 400).cpuSystemSeconds, 0.5);

    // Two seconds later: 4 s of CPU (400 %), 2,000 bytes read; pid 401's counters went back (a reset).
    proc.put({ .pid = 400, .state = 'R', .userTicks = 400, .systemTicks = 150, .io = { { 12'000, 4'000 } } });
    proc.put({ .pid = 401, .userTicks = 100, .io = { { 10, 10 } } });
    auto second2 = harness.at(12 * second);
    const auto& busy = find(second2, 400);
    // User and system time together rose from 150 to 550 ticks: 4 s of CPU over 2 s of clock is
    // 200 % of one core, and 25 % when spread over 8 cores.
    EXPECT_DOUBLE_EQ(busy.cpuPercentRaw, 200.0);
    EXPECT_DOUBLE_EQ(busy.cpuPercentNormalized, 25.0);
    EXPECT_EQ(busy.diskReadBytesPerSec, 1000u);
    EXPECT_EQ(busy.diskWriteBytesPerSec, 0u);
    EXPECT_EQ(busy.status, ProcessStatus::running);
    // User time fell from 900 to 100 ticks and the bytes from 50,000 to 10. Plain unsigned
    // subtraction would wrap to an enormous rate, so a fall has to count as zero.
    const auto& reset = find(second2, 401);
    EXPECT_EQ(reset.cpuPercentRaw, 0);
    EXPECT_EQ(reset.diskReadBytesPerSec, 0u);
    EXPECT_EQ(reset.diskWriteBytesPerSec, 0u);
    EXPECT_EQ(find(second2, 402).diskReadBytes, 0u);

    // A clock reading that is not later gives no rates.
    proc.put({ .pid = 400, .state = 'R', .userTicks = 800, .systemTicks = 150, .io = { { 99'000, 4'000 } } });
    // The counters rose, but the interval is 0 s, which must not become a division by zero.
    auto same = harness.at(12 * second);
    EXPECT_EQ(find(same, 400).cpuPercentRaw, 0);
    EXPECT_EQ(find(same, 400).diskReadBytesPerSec, 0u);
}

// A process that starts between two samples has used its counters since then only: it shows them at its
// first listing, so one living shorter than two samples is not lost. One that started before the last
// sample but was not listed then (or a first sample) shows nothing yet.
TEST(ProcessCollector, AProcessStartedSinceTheLastSampleShowsWhatItUsedAtOnce)
{
    FakeProc proc;
    proc.put({ .pid = 400, .startTicks = 500 });
    Harness harness(proc, 8);
    // Sets the time that start times are compared with: 10 s, or 1000 ticks.
    harness.at(10 * second);
    // 100 ticks a second: started at 10.5 s and 9.5 s, 1 s of CPU and 2,000 bytes read each.
    proc.put({ .pid = 410, .state = 'R', .userTicks = 60, .systemTicks = 40, .startTicks = 1050, .io = { { 2'000, 0 } } });
    proc.put({ .pid = 411, .state = 'R', .userTicks = 100, .startTicks = 950, .io = { { 2'000, 0 } } });
    const auto sample = harness.at(12 * second);
    const auto& born = find(sample, 410);
    EXPECT_DOUBLE_EQ(born.cpuPercentRaw, 50.0) << "1 s of CPU in the 2 s since the last sample";
    // 50 % of one core divided by 8 cores.
    EXPECT_DOUBLE_EQ(born.cpuPercentNormalized, 6.25);
    EXPECT_EQ(born.diskReadBytesPerSec, 1000u);
    EXPECT_EQ(born.status, ProcessStatus::running);
    EXPECT_EQ(find(sample, 411).cpuPercentRaw, 0) << "its counters hold time from before the last sample";
    EXPECT_EQ(find(sample, 411).diskReadBytesPerSec, 0u);

    // Listed again: measured from its first listing as usual.
    proc.put({ .pid = 410, .state = 'R', .userTicks = 160, .systemTicks = 40, .startTicks = 1050, .io = { { 2'000, 0 } } });
    // From 100 to 200 ticks over 2 s is 50 %. Counting from zero again would give 100 %, so the
    // first listing must have stored its counters.
    EXPECT_DOUBLE_EQ(find(harness.at(14 * second), 410).cpuPercentRaw, 50.0);
}

// The normalised value is the raw one divided by the cores and held at 100: 1200 / 8 would be 150
// and shows as 100. A core count of 0 is treated as one core, so 50 stays 50.
TEST(ProcessCollector, NormalisedCpuIsShareOfTheMachineCapped)
{
    const struct {
        int cores;
        std::uint64_t ticksPerSecond;
        double raw;
        double normalized;
    } cases[] = { { 8, 400, 400, 50 }, { 8, 1200, 1200, 100 }, { 0, 50, 50, 50 }, { 0, 400, 400, 100 } };
    for (const auto& c : cases) {
        // A new tree and collector for each case, so no counters carry over from the last one.
        FakeProc proc;
        proc.put({ .pid = 500 });
        Harness harness(proc, c.cores);
        harness.at(second);
        // The samples are one second apart, so the ticks added equal the raw percentage.
        proc.put({ .pid = 500, .userTicks = c.ticksPerSecond });
        const auto& entry = find(harness.at(2 * second), 500);
        EXPECT_DOUBLE_EQ(entry.cpuPercentRaw, c.raw);
        EXPECT_DOUBLE_EQ(entry.cpuPercentNormalized, c.normalized);
    }
}

// State R counts as running from 0.05 % of CPU, while S, D and states without a rule of their own
// need 0.3 %. Stopped, zombie and idle keep their status whatever the CPU: T at 90 % is still
// stopped. The pairs 0.04 and 0.05, and 0.29 and 0.3, pin both limits from each side.
TEST(ProcessCollector, KernelStatesAndThresholds)
{
    const struct {
        char state;
        double cpu;
        ProcessStatus status;
    } cases[] = {
        { 'R', 0.04, ProcessStatus::sleeping },
        { 'R', 0.05, ProcessStatus::running },
        { 'S', 0.29, ProcessStatus::sleeping },
        { 'S', 0.3, ProcessStatus::running },
        { 'D', 0.29, ProcessStatus::sleeping },
        { 'D', 5, ProcessStatus::running },
        { 'T', 90, ProcessStatus::stopped },
        { 't', 0, ProcessStatus::stopped },
        { 'Z', 0, ProcessStatus::zombie },
        { 'I', 50, ProcessStatus::idle },
        { 'X', 0.29, ProcessStatus::sleeping },
        { 'P', 0.3, ProcessStatus::running },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessCollector::statusFor(c.state, c.cpu), c.status) << c.state << " " << c.cpu;
    }
    // The same states read through a whole sample. It is the first one, so CPU is 0 and the status
    // comes from the state alone.
    FakeProc proc;
    proc.put({ .pid = 600, .state = 'T' });
    proc.put({ .pid = 601, .state = 'Z', .threads = 0 });
    proc.put({ .pid = 602, .state = 'I', .threads = 3 });
    Harness harness(proc);
    const auto sample = harness.at(second);
    EXPECT_EQ(find(sample, 600).status, ProcessStatus::stopped);
    EXPECT_EQ(find(sample, 601).status, ProcessStatus::zombie);
    EXPECT_EQ(find(sample, 601).threadCount, 1) << "at least one thread per process";
    EXPECT_EQ(find(sample, 602).status, ProcessStatus::idle);
    // 1 + 1 + 3: the zombie's 0 enters the total as 1, so the total agrees with the rows.
    EXPECT_EQ(sample.totalThreads, 5);
}

// A process is told apart by its start time as well as its pid, so a new start time must drop the
// name, path and counters kept for the old one.
TEST(ProcessCollector, AReusedPidInheritsNothing)
{
    FakeProc proc;
    proc.put({ .pid = 700,
        .comm = "old",
        .userTicks = 5000,
        .startTicks = 100,
        .io = { { 9'000'000, 9'000'000 } },
        .exe = "/usr/bin/old-tool" });
    Harness harness(proc);
    EXPECT_EQ(find(harness.at(second), 700).name, "old-tool");

    // The pid now names a younger process with small counters.
    proc.put({ .pid = 700,
        .comm = "new",
        .userTicks = 7000,
        .startTicks = 900,
        .io = { { 9'500'000, 10 } },
        .exe = "/usr/bin/new-tool" });
    const auto& entry = find(harness.at(2 * second), 700);
    EXPECT_EQ(entry.name, "new-tool");
    EXPECT_EQ(entry.executablePath, "/usr/bin/new-tool");
    EXPECT_EQ(entry.cpuPercentRaw, 0) << "no counters of the old process to compare with";
    EXPECT_EQ(entry.diskReadBytesPerSec, 0u);
    // 900 ticks are 9 s after btime.
    EXPECT_EQ(entry.startTime, Instant(std::chrono::seconds(1'700'000'009)));
}

// The samples are one second apart, so the time in seconds is also the number of the sample. Pid
// 801 is taken away and put back twice: once before the fifth sample, when its old path is still
// kept, and once after it, when the path must be read again.
TEST(ProcessCollector, CachesOfVanishedPidsArePrunedOnEveryFifthSample)
{
    FakeProc proc;
    // Stays throughout, so the table is never empty while pid 801 is away.
    proc.put({ .pid = 800 });
    const FakeProcess first { .pid = 801, .exe = "/bin/first" };
    FakeProcess changed = first;
    changed.exe = "/bin/changed"; // same process key, so only a pruned cache reads the path again
    proc.put(first);
    Harness harness(proc);
    harness.at(1 * second);
    proc.remove(801);
    harness.at(2 * second);
    harness.at(3 * second);
    proc.put(changed);
    EXPECT_EQ(find(harness.at(4 * second), 801).name, "first") << "the 4th sample prunes nothing";
    proc.remove(801);
    harness.at(5 * second); // prunes pid 801
    proc.put(changed);
    EXPECT_EQ(find(harness.at(6 * second), 801).name, "changed");
    EXPECT_EQ(harness.collector->sampleTickCount(), 6);
}

// The user comes from the owner of /proc/PID, so the test changes folder owners, which needs root;
// folders it leaves alone belong to uid 0. An id without a password entry is shown as its number.
TEST(ProcessCollector, UserNamesFromTheOwnerOfTheProcessFolder)
{
    FakeProc proc;
    proc.put({ .pid = 900 });
    proc.put({ .pid = 901 });
    proc.put({ .pid = 902 });
    proc.chown(901, 65534);
    proc.chown(902, 48'123); // no password entry
    Harness harness(proc);
    const auto sample = harness.at(second);
    EXPECT_EQ(find(sample, 900).uid, 0u);
    EXPECT_EQ(find(sample, 900).userName, "root");
    EXPECT_EQ(find(sample, 901).uid, 65534u);
    EXPECT_EQ(find(sample, 901).userName, "nobody");
    EXPECT_EQ(find(sample, 902).userName, "48123");
    // The default 500 start ticks are 5 s after btime.
    EXPECT_EQ(find(sample, 900).startTime, Instant(std::chrono::seconds(1'700'000'005)));
    EXPECT_EQ(find(sample, 900).ppid, 1);
}

// Each process gets the share of the package's power that its CPU time has in the CPU time of all
// listed processes.
TEST(ProcessCollector, PackageEnergyIsSharedOutByCpuTime)
{
    FakeProc proc;
    proc.putEnergy(1'000'000);
    proc.put({ .pid = 950 });
    proc.put({ .pid = 951 });
    proc.put({ .pid = 952 });
    Harness harness(proc);
    // Sets the baseline for the energy counter and for the CPU times alike; the first sample has
    // no interval to share out.
    harness.at(10 * second);
    // 8 J over 2 s; 1 s and 3 s of CPU: 1 W and 3 W of the package's 4 W, nothing for the idle one.
    proc.putEnergy(9'000'000);
    proc.put({ .pid = 950, .userTicks = 100 });
    proc.put({ .pid = 951, .userTicks = 200, .systemTicks = 100 });
    auto sample = harness.at(12 * second);
    EXPECT_NEAR(find(sample, 950).powerWattsEstimate, 1.0, 1e-6);
    EXPECT_NEAR(find(sample, 951).powerWattsEstimate, 3.0, 1e-6);
    EXPECT_EQ(find(sample, 952).powerWattsEstimate, 0);

    // A counter that went back (wrapped) counts as no energy for that interval.
    proc.putEnergy(5);
    // The process goes on using CPU, so the zero below can only come from the energy counter and
    // not from an idle process.
    proc.put({ .pid = 950, .userTicks = 200 });
    sample = harness.at(14 * second);
    EXPECT_EQ(find(sample, 950).powerWattsEstimate, 0);
}

// There is no energy file in this tree. The process uses a full core between the samples, so the
// zero comes from the missing counter and not from idleness.
TEST(ProcessCollector, WithoutPackageEnergyEveryProcessShowsZeroWatts)
{
    FakeProc proc;
    proc.put({ .pid = 960 });
    Harness harness(proc);
    harness.at(second);
    proc.put({ .pid = 960, .userTicks = 100 });
    EXPECT_EQ(find(harness.at(2 * second), 960).powerWattsEstimate, 0);
}

// Keeping files open and using several threads are matters of speed and must not change the
// result. Three collectors read the same tree at the same time, and their whole entries are
// compared.
TEST(ProcessCollector, ReadsTheSameWithFilesClosedBetweenSamplesAndOnSeveralThreads)
{
    FakeProc proc;
    for (std::int32_t pid = 1000; pid < 1040; ++pid) {
        proc.put(
            { .pid = pid, .comm = fmt::format("p ({})", pid), .userTicks = static_cast<std::uint64_t>(pid) });
    }
    Harness kept(proc);
    Harness closed(proc, 8, { .keepFilesOpen = false });
    // With 40 processes and a threshold of 2, the table is large enough to be read in parallel.
    Harness threaded(proc, 8, { .keepFilesOpen = true, .parallelThreshold = 2 });
    const auto a = kept.at(second);
    EXPECT_EQ(a.processes, closed.at(second).processes);
    EXPECT_EQ(a.processes, threaded.at(second).processes);
    ASSERT_EQ(a.processes.size(), 40u);
    // Threads may finish in any order, but the rows must still come out by rising pid.
    for (std::size_t index = 0; index < a.processes.size(); ++index) {
        EXPECT_EQ(a.processes[index].pid, static_cast<std::int32_t>(1000 + index)) << "table order";
    }
    EXPECT_EQ(closed.reader->keptDescriptorCount(), 0u);
    // 200 is five descriptors for each of the 40 processes.
    EXPECT_EQ(kept.reader->keptDescriptorCount(), 200u);
    for (std::int32_t pid = 1000; pid < 1040; ++pid) {
        proc.remove(pid);
    }
    // The next sample must drop the vanished processes and close their files too; otherwise a long
    // run would use up its descriptors.
    EXPECT_TRUE(kept.at(2 * second).processes.empty());
    EXPECT_EQ(kept.reader->keptDescriptorCount(), 0u) << "files of vanished processes are closed";
}

// A single-threaded sleeper whose scheduler counters stand still has not run: what it alone can change is
// reused. What can change without it running must still show: its memory, and its parent when the parent
// ends. A process in any other state, a multi-threaded one, or one with zero counters is always read.
TEST(ProcessCollector, WhatAProcessThatDidNotRunCannotChangeIsReusedAndTheRestIsReadAgain)
{
    FakeProc proc;
    // Pid 1 is in the table because the orphans below are handed to it.
    const FakeProcess init { .pid = 1, .comm = "init", .ppid = 0, .startTicks = 1, .run = { { 100, 1 } } };
    const FakeProcess parent { .pid = 700, .comm = "parent", .startTicks = 100, .run = { { 5000, 7 } } };
    // statm says 40 pages while stat keeps its default of 10, so the memory check below also shows
    // that statm wins.
    const FakeProcess sleeper { .pid = 701, .comm = "sleeper", .ppid = 700, .run = { { 900, 3 } },
        .exactResidentPages = 40 };
    // From here to pid 705, each differs from the sleeper in one point that rules out reuse:
    // stopped, four threads, zero counters, no schedstat at all.
    const FakeProcess stopped { .pid = 702, .comm = "stopped", .state = 'T', .run = { { 900, 3 } } };
    const FakeProcess threaded { .pid = 703, .comm = "threaded", .threads = 4, .run = { { 900, 3 } } };
    const FakeProcess noCounters { .pid = 704, .comm = "nocount", .run = { { 0, 0 } } };
    const FakeProcess noSchedstat { .pid = 705, .comm = "nosched" };
    // A second parent and child, for the case where the parent's pid is taken over by another
    // process.
    const FakeProcess otherParent { .pid = 710, .comm = "other", .startTicks = 100, .run = { { 5000, 7 } } };
    const FakeProcess otherChild { .pid = 711, .comm = "child", .ppid = 710, .run = { { 900, 3 } } };
    for (const auto& process :
        { init, parent, sleeper, stopped, threaded, noCounters, noSchedstat, otherParent, otherChild }) {
        proc.put(process);
    }
    Harness harness(proc);
    harness.at(second); // opens the files
    harness.at(2 * second); // reads the counters before `stat`
    auto sample = harness.at(3 * second);
    EXPECT_EQ(find(sample, 701).memoryBytes, 40u * 4096);

    // Changed behind the counters' back: only what the process cannot change alone shows.
    for (auto process : { sleeper, stopped, threaded, noCounters, noSchedstat }) {
        process.comm += "2";
        process.userTicks = 300;
        process.exactResidentPages = 90;
        // Both sources of the memory value say 90 pages, so the check does not depend on which of
        // them is read.
        process.residentPages = 90;
        process.io = { { 8192, 4096 } };
        proc.put(process);
    }
    sample = harness.at(4 * second);
    EXPECT_EQ(find(sample, 701).name, "sleeper") << "reused: it did not run";
    EXPECT_EQ(find(sample, 701).cpuUserSeconds, 0);
    EXPECT_EQ(find(sample, 701).diskReadBytes, 0u);
    EXPECT_EQ(find(sample, 701).memoryBytes, 90u * 4096) << "memory is read at every sample";
    for (const std::int32_t pid : { 702, 703, 704, 705 }) {
        SCOPED_TRACE(pid);
        const auto entry = find(sample, pid);
        EXPECT_EQ(entry.name.back(), '2');
        // 300 user ticks are 3 s. The sleeper had the same change written and still shows 0,
        // because its stat was not taken again.
        EXPECT_EQ(entry.cpuUserSeconds, 3);
        EXPECT_EQ(entry.diskReadBytes, 8192u);
        EXPECT_EQ(entry.memoryBytes, 90u * 4096);
    }

    // The parent ends and the sleeper passes to pid 1, still without running.
    auto orphan = sleeper;
    orphan.ppid = 1;
    proc.put(orphan);
    // Removing the parent is the only hint the collector gets: the sleeper's own run counters are
    // still 900 and 3.
    proc.remove(700);
    EXPECT_EQ(find(harness.at(5 * second), 701).ppid, 1);
    // The other parent ends and a new process takes its pid: its child was handed on all the same.
    proc.put({ .pid = 710, .comm = "newcomer", .startTicks = 400, .run = { { 10, 1 } } });
    auto handedOn = otherChild;
    handedOn.ppid = 1;
    // Pid 710 is still listed, but its start time is now 400 ticks and no longer 100. Merely
    // finding the parent's pid in the table would keep the old parent on show.
    proc.put(handedOn);
    EXPECT_EQ(find(harness.at(6 * second), 711).ppid, 1);

    // Once it runs, everything is read again.
    auto ran = orphan;
    // Run time goes from 900 to 1900 and the switches from 3 to 4, the sign that the process ran
    // and that its kept values no longer hold.
    ran.run = { { 1900, 4 } };
    ran.comm = "ran";
    ran.threads = 2;
    proc.put(ran);
    const auto after = find(harness.at(7 * second), 701);
    EXPECT_EQ(after.name, "ran");
    EXPECT_EQ(after.threadCount, 2);
}

// The folder has no proc directory at all. Sampling must give an empty list and a thread total of
// 0, and must not throw.
TEST(ProcessCollector, AMissingTableGivesAnEmptySample)
{
    TemporaryFolder empty;
    auto collector = ProcessCollector(4, std::make_unique<LinuxProcessTableReader>(empty.path()));
    const auto sample = collector.sample({});
    EXPECT_TRUE(sample.processes.empty());
    EXPECT_EQ(sample.totalThreads, 0);
}
