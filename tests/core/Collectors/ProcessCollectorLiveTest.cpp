/*
 * Runs the process collector against real children of the test and compares its listing with ps,
 * /proc and changes the test itself brings about. The tests put a child into a known state, wait
 * until the kernel reports that state, and only then sample, because a signal or exec takes effect
 * with a delay. CPU rates need two samples from one collector, so the busy children are measured
 * over an interval that the test also measures through schedstat. The later tests keep one
 * collector across several samples while a child execs, stops, grows or loses its parent, so that
 * stale cached values would show.
 */
#include "core/Collectors/ProcessCollector.hpp"

#include "tests/support/ChildProcess.hpp"
#include "tests/support/TestSupport.hpp"

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace orvantis;
using namespace orvantis::test;

namespace
{

// The volatile counter keeps the loop from being optimised away, so the caller burns a full core.
// Being noreturn, it can end a lambda declared to return int.
[[noreturn]] void spin()
{
    volatile std::uint64_t counter = 0;
    for (;;) {
        counter = counter + 1;
    }
}

// One parsed line of ps output. Memory is in KiB and age in whole seconds, so the collector's byte
// counts are divided by 1024 before they are compared.
struct PsRow {
    std::int32_t ppid = 0;
    std::uint32_t euid = 0;
    std::string user;
    std::string stat;
    int threads = 0;
    std::uint64_t rssKiB = 0;
    std::uint64_t vszKiB = 0;
    std::int64_t elapsedSeconds = 0;
    std::string comm;
};

// Asks ps for all pids in one call and keys the rows by pid. The trailing "=" of each column
// suppresses its header, so every line is data. A pid that ps does not list has no row, which
// callers must check before they use at().
std::map<std::int32_t, PsRow> psRows(const std::vector<pid_t>& pids)
{
    std::string list;
    for (const pid_t pid : pids) {
        list += (list.empty() ? "" : ",") + std::to_string(pid);
    }
    const auto output = runForOutput(
        { "ps", "-o", "pid=,ppid=,euid=,user=,stat=,nlwp=,rss=,vsz=,etimes=,comm=", "-p", list });
    std::map<std::int32_t, PsRow> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::int32_t pid = 0;
        PsRow row;
        fields >> pid >> row.ppid >> row.euid >> row.user >> row.stat >> row.threads >> row.rssKiB
            >> row.vszKiB >> row.elapsedSeconds;
        // The name is the last column because it may hold spaces: reading it with >> would cut "my
        // sleep) (x" down to "my". The rest of the line still begins with the column separator,
        // which is stripped next.
        std::getline(fields, row.comm);
        row.comm.erase(0, row.comm.find_first_not_of(' '));
        rows[pid] = row;
    }
    return rows;
}

// Walks the "key: value" pairs of /proc/PID/io. An unreadable file gives 0, so a caller that polls
// simply keeps waiting.
std::uint64_t writeBytesOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "write_bytes:") {
            return value;
        }
    }
    return 0;
}

// Nanoseconds the process has run, from the scheduler: a measure independent of the sampler's.
// Summed over the threads: /proc/PID/schedstat alone covers only the main thread.
std::uint64_t runtimeNanos(pid_t pid)
{
    std::uint64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "schedstat");
        // Stays 0 if the thread ended between the folder listing and the open, so that thread adds
        // nothing to the sum.
        std::uint64_t nanos = 0;
        in >> nanos;
        total += nanos;
    }
    return total;
}

// Returns a copy, so it can be used on a temporary sample. A missing pid records a failure and
// gives a default entry; the test goes on, and its later comparisons report against empty values.
ProcessEntry find(const ProcessCollector::Sample& sample, pid_t pid)
{
    for (const auto& entry : sample.processes) {
        if (entry.pid == pid) {
            return entry;
        }
    }
    ADD_FAILURE() << "pid " << pid << " not listed";
    return {};
}

}

TEST(ProcessCollectorLive, AgreesWithPsAndProcOnRealChildren)
{
    TemporaryFolder temp;
    auto sleeper = ChildProcess::fork([] {
        for (;;) {
            ::pause();
        }
        // Not reached; it gives the lambda an int result, as the explicit return type does for the
        // spinning children.
        return 0;
    });
    auto spinner = ChildProcess::fork([]() -> int { spin(); });
    auto twoThreads = ChildProcess::fork([]() -> int {
        std::thread other([] { spin(); });
        spin();
    });
    // write_bytes counts what reaches a block device: a tmpfs /tmp would show none. The build folder, as
    // the disk test uses, lies on one.
    const std::filesystem::path target = std::filesystem::path(ORVANTIS_BINARY_DIR)
        / ("process-sampler-write-" + std::to_string(::getpid()) + ".bin");
    // Deletes the file at the end of the test, also when a failed ASSERT returns early. It is
    // declared before the writer and so destroyed after it.
    struct RemovedAfter {
        std::filesystem::path path;
        ~RemovedAfter() { std::filesystem::remove(path); }
    } removedAfter { target };
    auto writer = ChildProcess::fork([&target] {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<char> block(1 << 20, 'x');
        // 64 blocks of 1 MiB make the 64 MiB (64u << 20) awaited below. After a short write the
        // child exits with 1, the count stays below that, and the wait runs to its deadline.
        for (int count = 0; count < 64; ++count) {
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
                return 1;
            }
        }
        ::fsync(fd);
        ::close(fd);
        // The child must stay alive and idle: its /proc entry is read later, and its counters must
        // not move between those readings.
        for (;;) {
            ::pause();
        }
    });
    auto stopped = ChildProcess::fork([] {
        for (;;) {
            ::pause();
        }
        return 0;
    });
    ::kill(stopped.pid(), SIGSTOP);
    // Exits at once and is not waited for, so it stays in the table as a zombie.
    auto zombie = ChildProcess::fork([] { return 0; });
    // A parser that stops at the first ")" of /proc/PID/stat would misread this name. At 12
    // characters it fits the kernel's limit of 15, so the short name and the file name are equal.
    const auto oddName = temp.path() / "my sleep) (x";
    std::filesystem::copy_file("/bin/sleep", oddName);
    std::filesystem::permissions(oddName, std::filesystem::perms::owner_all);
    auto odd = ChildProcess::spawn({ oddName.string(), "60" });
    ASSERT_GT(odd.pid(), 0);

    // kill() and fork() return before the new state can be relied on, so both states are awaited
    // before anything is sampled.
    ASSERT_TRUE(waitForState(stopped.pid(), "T"));
    ASSERT_TRUE(waitForState(zombie.pid(), "Z"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writeBytesOf(writer.pid()) < (64u << 20) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(writeBytesOf(writer.pid()), 64u << 20);
    ASSERT_TRUE(waitForState(odd.pid(), "S"));

    ProcessCollector collector(static_cast<int>(std::thread::hardware_concurrency()));
    const auto runStart = std::chrono::steady_clock::now();
    // Read before the first sample and again after the second, so the scheduler's interval
    // encloses the collector's. 1.5e9 ns of run time over 1.5 s of wall time gives 100 %.
    const std::uint64_t oneBefore = runtimeNanos(spinner.pid());
    const std::uint64_t twoBefore = runtimeNanos(twoThreads.pid());
    // Only sets the baseline: the CPU rates checked below come from the difference to the second
    // sample.
    collector.sample({});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto sample = collector.sample({});
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart).count();
    const double oneTruth = static_cast<double>(runtimeNanos(spinner.pid()) - oneBefore) / 1e9 / wall * 100;
    const double twoTruth
        = static_cast<double>(runtimeNanos(twoThreads.pid()) - twoBefore) / 1e9 / wall * 100;
    const auto sampledAt = std::chrono::system_clock::now();

    const std::vector<pid_t> pids { sleeper.pid(), spinner.pid(), twoThreads.pid(), writer.pid(),
        stopped.pid(), zombie.pid(), odd.pid() };
    const auto rows = psRows(pids);
    // Must hold before the loop, since rows.at() throws for a pid that ps did not list.
    ASSERT_EQ(rows.size(), pids.size());
    for (const pid_t pid : pids) {
        SCOPED_TRACE("pid " + std::to_string(pid));
        const auto entry = find(sample, pid);
        const auto& row = rows.at(pid);
        EXPECT_EQ(entry.ppid, row.ppid);
        EXPECT_EQ(entry.uid, row.euid);
        EXPECT_EQ(entry.userName, row.user);
        // The collector counts at least one thread for each process, so a 0 from ps is compared as
        // 1.
        EXPECT_EQ(entry.threadCount, std::max(row.threads, 1));
        EXPECT_EQ(entry.virtualMemoryBytes / 1024, row.vszKiB);
        EXPECT_EQ(entry.memoryBytes / 1024, row.rssKiB);
        ASSERT_TRUE(entry.startTime);
        const auto age = std::chrono::duration<double>(sampledAt - *entry.startTime).count();
        // ps gives whole seconds and runs a little after the sample, hence the two seconds of
        // tolerance.
        EXPECT_NEAR(age, static_cast<double>(row.elapsedSeconds), 2.0);
    }

    EXPECT_EQ(find(sample, sleeper.pid()).status, ProcessStatus::sleeping);
    EXPECT_EQ(find(sample, stopped.pid()).status, ProcessStatus::stopped);
    EXPECT_EQ(find(sample, zombie.pid()).status, ProcessStatus::zombie);
    EXPECT_EQ(rows.at(stopped.pid()).stat[0], 'T');
    EXPECT_EQ(rows.at(zombie.pid()).stat[0], 'Z');

    const auto one = find(sample, spinner.pid());
    const auto two = find(sample, twoThreads.pid());
    // Near 100 % and 200 % of a core on an idle machine; on a busy one (tests run in parallel, maybe on two
    // cores) what the scheduler gave them, measured over nearly the same interval.
    EXPECT_EQ(one.status, ProcessStatus::running);
    EXPECT_EQ(two.threadCount, 2);
    // Tolerances are in percent of one core. They absorb the small difference between the two
    // measured intervals; the fixed bounds below still catch a rate that is off by a large factor.
    EXPECT_NEAR(one.cpuPercentRaw, oneTruth, 12.0);
    EXPECT_NEAR(two.cpuPercentRaw, twoTruth, 20.0);
    EXPECT_GT(one.cpuPercentRaw, 15.0);
    EXPECT_LT(one.cpuPercentRaw, 110.0);
    // Two busy threads outrun one only where the scheduler gave them more: on two cores, fair shares
    // per process give each about one core.
    if (twoTruth > oneTruth * 1.5) {
        EXPECT_GT(two.cpuPercentRaw, one.cpuPercentRaw * 1.2);
    }
    EXPECT_LT(two.cpuPercentRaw, 215.0);
    EXPECT_NEAR(one.cpuPercentNormalized, one.cpuPercentRaw / std::thread::hardware_concurrency(), 1e-9);

    const auto written = find(sample, writer.pid());
    // 64u << 20 is the 64 MiB the child wrote. The exact comparison after it works because the
    // writer has been paused since then.
    EXPECT_GE(written.diskWriteBytes, 64u << 20);
    EXPECT_EQ(written.diskWriteBytes, writeBytesOf(writer.pid()));

    // The name is the executable's file name, as the kernel keeps it.
    const auto oddEntry = find(sample, odd.pid());
    EXPECT_EQ(oddEntry.name, "my sleep) (x");
    EXPECT_EQ(oddEntry.name, rows.at(odd.pid()).comm);
    EXPECT_EQ(oddEntry.executablePath, oddName.string());

    const auto self = find(sample, ::getpid());
    EXPECT_GE(self.threadCount, 1);
    int threadSum = 0;
    for (const auto& entry : sample.processes) {
        threadSum += entry.threadCount;
    }
    EXPECT_EQ(sample.totalThreads, threadSum);
}

// For kill(), 0 and -1 name groups of processes, so a plain signal probe would call them alive;
// both must be refused. Pid 1 exists on every running system.
TEST(ProcessCollectorLive, LivenessAndStartTime)
{
    EXPECT_FALSE(ProcessCollector::isProcessAlive(0));
    EXPECT_FALSE(ProcessCollector::isProcessAlive(-1));
    EXPECT_TRUE(ProcessCollector::isProcessAlive(1));
    auto child = ChildProcess::fork([] {
        for (;;) {
            ::pause();
        }
        return 0;
    });
    const pid_t pid = child.pid();
    EXPECT_TRUE(ProcessCollector::isProcessAlive(pid));
    const auto start = ProcessCollector::processStartTime(pid);
    ASSERT_TRUE(start);
    EXPECT_NEAR(std::chrono::duration<double>(std::chrono::system_clock::now() - *start).count(), 0.0, 2.0);

    // Owned by another user (EPERM) still counts as alive.
    auto asNobody = ChildProcess::fork([pid] {
        // The group goes first: once the user id is no longer root, the process may not change its
        // group. Exit code 2 means the switch failed, 1 that the pid was reported dead, 0 that it
        // was seen alive.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            return 2;
        }
        return ProcessCollector::isProcessAlive(pid) ? 0 : 1;
    });
    EXPECT_EQ(asNobody.wait(), 0);

    // The checks below rely on this assignment both ending and reaping the child, since an
    // unreaped one would keep its /proc entry.
    child = ChildProcess();
    EXPECT_FALSE(ProcessCollector::isProcessAlive(pid));
    EXPECT_EQ(ProcessCollector::processStartTime(pid), std::nullopt);
}

// The shell sleeps for a second and then becomes sleep under the same pid. Name and path must
// follow the exec although pid and start time stay the same, so a cache keyed on those two alone
// would show the old program.
TEST(ProcessCollectorLive, AProcessThatExecsIsNamedAfterItsNewProgram)
{
    auto child = ChildProcess::spawn({ "/bin/sh", "-c", "sleep 1; exec sleep 5" });
    const pid_t pid = child.pid();
    const auto commOf = [pid] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(in, name);
        return name;
    };
    // Polls up to 300 times at 10 ms, about 3 s, which outlasts the shell's one second. The last
    // reading decides the result.
    const auto waitForComm = [&commOf](std::string_view name) {
        for (int i = 0; i < 300 && commOf() != name; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return commOf() == name;
    };
    ASSERT_TRUE(waitForComm("sh"));
    // /bin/sh is often a symbolic link, while /proc/PID/exe names the resolved file. The
    // collector's name may thus be "dash" although the kernel's short name is "sh".
    const auto shell = std::filesystem::canonical("/bin/sh");
    ProcessCollector collector(1);
    const auto before = find(collector.sample({}), pid);
    EXPECT_EQ(before.name, shell.filename().string());
    EXPECT_EQ(before.executablePath, shell.string());

    ASSERT_TRUE(waitForComm("sleep"));
    const auto after = find(collector.sample({}), pid);
    EXPECT_EQ(after.name, "sleep");
    EXPECT_EQ(
        after.executablePath, std::filesystem::canonical("/proc/" + std::to_string(pid) + "/exe").string());
    EXPECT_EQ(after.startTime, before.startTime) << "the same process";
}

namespace
{

// Field 4 of /proc/PID/stat, or -1.
pid_t parentOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches from the right because the name may itself hold ")": "12 (a) (b) S 7" leaves " S
    // 7". For an unreadable file rfind gives npos, the +1 wraps to 0, and the parent stays -1.
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    std::string state;
    pid_t parent = -1;
    fields >> state >> parent;
    return parent;
}

// A sleeper that does what each byte on `commands` says and answers each with a byte on `acks`.
struct CommandedSleeper {
    CommandedSleeper()
    {
        int commands[2];
        int acks[2];
        // Closing on exec is what lets 'x' be noticed: the child's write end of the answer pipe
        // closes when the new program starts.
        if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(acks, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        child = ChildProcess::fork([&commands, &acks] {
            std::vector<char*> blocks;
            char command = 0;
            while (::read(commands[0], &command, 1) == 1) {
                if (command == 'm') {
                    blocks.push_back(static_cast<char*>(std::malloc(32 << 20)));
                    // malloc alone only reserves address space; writing to the pages makes them
                    // resident, so the 32 MiB show in the memory count.
                    std::memset(blocks.back(), 1, 32 << 20);
                } else if (command == 't') {
                    std::thread([] {
                        for (;;) {
                            ::pause();
                        }
                    }).detach();
                } else if (command == 'x') {
                    ::execl("/bin/sleep", "sleep", "60", nullptr);
                    return 1;
                }
                // Answers only after the work is done, so once order() returns the change can be
                // sampled.
                if (::write(acks[1], &command, 1) != 1) {
                    return 1;
                }
            }
            return 0;
        });
        ::close(commands[0]);
        ::close(acks[1]);
        // The parent has closed its own copy of the answer pipe's write end; with it open, the
        // read in order() would never see the pipe close on exec.
        commandFd = commands[1];
        ackFd = acks[0];
    }
    ~CommandedSleeper()
    {
        ::close(commandFd);
        ::close(ackFd);
    }
    // Sends a command and waits for its answer (for exec: until the pipe closes).
    bool order(char command)
    {
        char answer = 0;
        // For 'x' the read returns 0 once the pipe closes, which counts as success. The read comes
        // first in the condition, so it still waits in that case.
        return ::write(commandFd, &command, 1) == 1 && (::read(ackFd, &answer, 1) == 1 || command == 'x');
    }
    ChildProcess child;
    int commandFd = -1;
    int ackFd = -1;
};

}

// A sleeper read again only when it ran: every change it makes after sleeping through a few samples shows at
// the next one, and so does a new parent when its own parent ends while it sleeps.
TEST(ProcessCollectorLive, ASleeperShowsWhatChangedAtTheNextSample)
{
    CommandedSleeper sleeper;
    const pid_t pid = sleeper.child.pid();
    // Also guards the signals below: kill() with 0 or -1 would reach a whole group of processes.
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForState(pid, "S"));
    ProcessCollector collector(1);
    // Three samples in which the child does nothing give the collector earlier readings to reuse;
    // the fourth is returned.
    const auto sampleAfterSleeping = [&collector, pid] {
        for (int count = 0; count < 3; ++count) {
            collector.sample({});
        }
        return find(collector.sample({}), pid);
    };
    const auto before = sampleAfterSleeping();
    EXPECT_EQ(before.threadCount, 1);
    EXPECT_EQ(before.status, ProcessStatus::sleeping);

    ::kill(pid, SIGSTOP);
    ASSERT_TRUE(waitForState(pid, "T"));
    EXPECT_EQ(find(collector.sample({}), pid).status, ProcessStatus::stopped);
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(waitForState(pid, "S"));
    EXPECT_EQ(find(collector.sample({}), pid).status, ProcessStatus::sleeping);

    sampleAfterSleeping();
    ASSERT_TRUE(sleeper.order('m'));
    EXPECT_GE(find(collector.sample({}), pid).memoryBytes, before.memoryBytes + (32u << 20));

    sampleAfterSleeping();
    ASSERT_TRUE(sleeper.order('t'));
    EXPECT_EQ(find(collector.sample({}), pid).threadCount, 2);

    sampleAfterSleeping();
    ASSERT_TRUE(sleeper.order('x'));
    // The pipe closes during the exec, before the new program has gone to sleep.
    ASSERT_TRUE(waitForState(pid, "S"));
    const auto execd = find(collector.sample({}), pid);
    EXPECT_EQ(execd.name, "sleep");
    // An exec ends all other threads, so the count falls from 2 back to 1.
    EXPECT_EQ(execd.threadCount, 1);

    // A grandchild that sleeps throughout while its parent ends; a zombie parent has handed it on already.
    int pidPipe[2];
    // pidPipe brings the grandchild's pid to the test; goPipe holds the middle process until the
    // test has sampled it as the parent.
    int goPipe[2];
    ASSERT_EQ(::pipe2(pidPipe, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(goPipe, O_CLOEXEC), 0);
    auto middle = ChildProcess::fork([&pidPipe, &goPipe] {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            for (;;) {
                ::pause();
            }
        }
        char go = 0;
        return ::write(pidPipe[1], &grandchild, sizeof grandchild) == sizeof grandchild
                && ::read(goPipe[0], &go, 1) == 1
            ? 0
            : 1;
    });
    pid_t grandchild = -1;
    ASSERT_EQ(::read(pidPipe[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ASSERT_TRUE(waitForState(grandchild, "S"));
    EXPECT_EQ(sampleAfterSleeping().pid, pid);
    EXPECT_EQ(find(collector.sample({}), grandchild).ppid, middle.pid());
    const char go = 1;
    ASSERT_EQ(::write(goPipe[1], &go, 1), 1);
    // The middle process has its own copies of these ends, so the byte just written can still be
    // read.
    for (const int fd : { pidPipe[0], pidPipe[1], goPipe[0], goPipe[1] }) {
        ::close(fd);
    }
    ASSERT_TRUE(waitForState(middle.pid(), "Z"));
    // Asked of the kernel, not assumed to be 1, since orphans may go to a subreaper.
    const pid_t newParent = parentOf(grandchild);
    EXPECT_NE(newParent, middle.pid());
    EXPECT_EQ(find(collector.sample({}), grandchild).ppid, newParent) << "the parent is a zombie";
    // Reaps the zombie, so the next sample no longer lists the old parent at all.
    EXPECT_EQ(middle.wait(), 0);
    EXPECT_EQ(find(collector.sample({}), grandchild).ppid, newParent) << "the parent is gone";
    ::kill(grandchild, SIGKILL);
}
