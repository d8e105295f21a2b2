// The agent's readings of this machine, parsed, against what the machine's own tools say.
#include "core/Platform/linux/SysfsText.hpp"
#include "core/Remote/SSHStreamParser.hpp"

#include "tests/integration/AgentChild.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <iostream>
#include <map>
#include <netinet/in.h>
#include <sched.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>

namespace orvantis
{
namespace
{

using namespace std::chrono_literals;
using test::AgentChild;
using test::commandOutput;

struct PsRow {
    int ppid = 0;
    unsigned uid = 0;
    int threads = 0;
    bool operator==(const PsRow&) const = default;
};

std::map<int, PsRow> psTable()
{
    std::map<int, PsRow> rows;
    std::istringstream text(commandOutput("ps -eo pid=,ppid=,ruid=,nlwp="));
    int pid = 0;
    PsRow row;
    while (text >> pid >> row.ppid >> row.uid >> row.threads) {
        rows[pid] = row;
    }
    return rows;
}

// User plus system clock ticks of a process, read by the test itself.
std::uint64_t processTicks(pid_t pid)
{
    const std::string stat = linux_text::readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    std::uint64_t ticks = 0;
    for (int index = 3; rest >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stoull(field);
        }
    }
    return ticks;
}

// A child process killed when the test ends.
struct Child {
    pid_t pid = -1;
    ~Child()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

int listeningSocket(int type, std::uint16_t& port)
{
    // Close-on-exec: the agent's shell, started later, would otherwise hold it too and be listed first.
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || (type == SOCK_STREAM && listen(fd, 4) != 0)) {
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

class Session
{
public:
    Session()
        : agent_({ "/usr/bin/dash" }, "")
    {
        agent_.send(std::string(SSHStreamParser::remoteAgentScript) + "\n");
        const auto init = agent_.readUntil("===ZELKON:INIT_END===", 12s);
        if (!init) {
            throw std::runtime_error("no INIT block: " + agent_.errorOutput());
        }
        parser_.parseInitFacts(std::vector<std::string>(init->begin() + 1, init->end() - 1));
    }

    std::pair<TelemetryTickBundle, std::vector<std::string>> sample(std::string_view command)
    {
        agent_.send(std::string(command) + "\n");
        const auto block = agent_.readUntil("===ZELKON:END===", 10s);
        if (!block) {
            throw std::runtime_error("no TICK block: " + agent_.errorOutput());
        }
        return { parser_.parseTickBlock(*block, 1, SSHStreamParser::SampleTime::current()), *block };
    }

private:
    AgentChild agent_;
    SSHStreamParser parser_;
};

TEST(RemoteAgentLiveTest, ReadingsAgreeWithTheMachinesOwnTools)
{
    // A busy loop pinned to the last processor we may use.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    int busyCore = 0;
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &allowed)) {
            busyCore = core;
        }
    }
    Child busy;
    busy.pid = fork();
    if (busy.pid == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(busyCore, &one);
        sched_setaffinity(0, sizeof one, &one);
        std::atomic<std::uint64_t> spin = 0;
        while (true) {
            spin.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // A listener whose command name holds a line break, a tab and ") (": it must neither hide
    // processes nor open a section of its own.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    Child odd;
    odd.pid = fork();
    if (odd.pid == 0) {
        prctl(PR_SET_NAME, "a\n@PORTS\tx) (", 0, 0, 0);
        std::uint16_t port = 0;
        listeningSocket(SOCK_STREAM, port);
        (void)!write(ready[1], &port, sizeof port);
        pause();
        _exit(0);
    }
    std::uint16_t oddPort = 0;
    ASSERT_EQ(read(ready[0], &oddPort, sizeof oddPort), static_cast<ssize_t>(sizeof oddPort));
    close(ready[0]);
    close(ready[1]);

    std::uint16_t tcpPort = 0;
    std::uint16_t udpPort = 0;
    const int tcp = listeningSocket(SOCK_STREAM, tcpPort);
    const int udp = listeningSocket(SOCK_DGRAM, udpPort);
    ASSERT_GE(tcp, 0);
    ASSERT_GE(udp, 0);

    Session session;
    const auto psBefore = psTable();
    // The busy child's clock ticks and the time around each sample: the agent read the ticks, and the
    // parser stamped the block, somewhere between each pair.
    const auto ticksBeforeFirst = processTicks(busy.pid);
    const auto timeBeforeFirst = std::chrono::steady_clock::now();
    const auto [first, firstBlock] = session.sample("SAMPLE 1 1 1");
    const auto ticksAfterFirst = processTicks(busy.pid);
    const auto timeAfterFirst = std::chrono::steady_clock::now();

    // 200 MiB written past the page cache, so the disk itself counts them.
    const std::string target = std::string(ORVANTIS_BINARY_DIR) + "/agent-live-write.bin";
    const std::string write = "dd if=/dev/zero of=" + target
        + " bs=1M count=200 oflag=direct conv=fsync 2>/dev/null" + " || dd if=/dev/zero of=" + target
        + " bs=1M count=200 conv=fsync 2>/dev/null; echo $?";
    const std::string written = commandOutput(write);
    std::filesystem::remove(target);
    std::this_thread::sleep_for(std::max(0ms,
        1000ms
            - std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - timeAfterFirst)));

    const auto ticksBeforeSecond = processTicks(busy.pid);
    const auto timeBeforeSecond = std::chrono::steady_clock::now();
    const auto [second, secondBlock] = session.sample("SAMPLE 1 1 1");
    const auto ticksAfterSecond = processTicks(busy.pid);
    const auto timeAfterSecond = std::chrono::steady_clock::now();
    const auto seconds = [](auto from, auto to) { return std::chrono::duration<double>(to - from).count(); };
    const double sampleSeconds = seconds(timeAfterFirst, timeAfterSecond);
    const auto psAfter = psTable();
    const std::string ssListeners = commandOutput("ss -tulnH");
    const std::string dfRoot = commandOutput("df -kP / | awk 'NR == 2 { print $2 }'");
    const std::string freeTotal = commandOutput("free -b | awk '/^Mem:/ { print $2 }'");
    close(tcp);
    close(udp);

    ASSERT_TRUE(
        second.processes && second.ports && second.volumes && second.memory && second.disk && second.cpu);

    // Processes alive and unchanged from before the first read to after the second.
    // A thread count equal before and after may still have moved for a moment in between (a worker
    // thread of another test), so a few may differ; a misread field would differ nearly everywhere.
    int compared = 0;
    std::string threadMismatches;
    int threadMismatchCount = 0;
    for (const ProcessEntry& process : *second.processes) {
        const auto before = psBefore.find(process.pid);
        const auto after = psAfter.find(process.pid);
        if (before == psBefore.end() || after == psAfter.end() || !(before->second == after->second)) {
            continue;
        }
        EXPECT_EQ(process.ppid, after->second.ppid) << process.pid;
        EXPECT_EQ(process.uid, after->second.uid) << process.pid;
        if (process.threadCount != after->second.threads) {
            ++threadMismatchCount;
            threadMismatches += " " + std::to_string(process.pid) + " (" + std::to_string(process.threadCount)
                + " vs ps " + std::to_string(after->second.threads) + ")";
        }
        ++compared;
    }
    EXPECT_GT(compared, 10);
    EXPECT_LE(threadMismatchCount, compared / 20) << "thread counts apart from ps:" << threadMismatches;

    const auto busyEntry = std::ranges::find(*second.processes, busy.pid, &ProcessEntry::pid);
    ASSERT_NE(busyEntry, second.processes->end()) << [&] {
        std::string shown = "busy " + std::to_string(busy.pid) + ", "
            + std::to_string(second.processes->size()) + " processes; stat now: "
            + linux_text::readFile("/proc/" + std::to_string(busy.pid) + "/stat").value_or("-")
            + "\nits lines:";
        for (const auto& line : secondBlock) {
            if (line.starts_with(std::to_string(busy.pid) + "\t") || line.starts_with("@")) {
                shown += "\n" + line;
            }
        }
        return shown;
    }();
    // About a whole core on an idle machine; on a loaded one less, but within what the kernel's own
    // counts allow for the window the agent and the parser saw (ticks are hundredths of a second).
    const double least = static_cast<double>(ticksBeforeSecond - ticksAfterFirst)
        / seconds(timeBeforeFirst, timeAfterSecond);
    const double most = static_cast<double>(ticksAfterSecond - ticksBeforeFirst)
        / seconds(timeAfterFirst, timeBeforeSecond);
    EXPECT_GE(busyEntry->cpuPercentRaw, least - 1);
    EXPECT_LE(busyEntry->cpuPercentRaw, most + 1);
    // Enough run time that the bounds tell a working reading from none.
    EXPECT_GT(least, 2) << "the busy loop hardly ran";
    const auto busyCoreSample = std::ranges::find(second.cpu->cores, busyCore, &CoreCPUSample::id);
    ASSERT_NE(busyCoreSample, second.cpu->cores.end());
    EXPECT_GT(busyCoreSample->totalPercent(), busyEntry->cpuPercentRaw - 20);

    const auto oddEntry = std::ranges::find(*second.processes, odd.pid, &ProcessEntry::pid);
    ASSERT_NE(oddEntry, second.processes->end());
    EXPECT_EQ(oddEntry->name, "a @PORTS x) (");
    EXPECT_EQ(std::ranges::count(secondBlock, std::string("@PORTS")), 1);
    EXPECT_EQ(std::ranges::count(secondBlock, std::string("@PROC")), 1);
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count_if(secondBlock,
                  [](const std::string& line) {
                      return !line.empty() && line.front() >= '0' && line.front() <= '9'
                          && std::ranges::count(line, '\t') == 11;
                  })),
        second.processes->size());

    const auto findPort = [&second](std::uint16_t port, bool isTCP) {
        return std::ranges::find_if(*second.ports, [port, isTCP](const ListeningPortEntry& entry) {
            return entry.port == port && entry.isTCP == isTCP;
        });
    };
    for (const auto& [port, isTCP, owner] : { std::tuple { tcpPort, true, getpid() },
             std::tuple { udpPort, false, getpid() }, std::tuple { oddPort, true, odd.pid } }) {
        const std::string local = "127.0.0.1:" + std::to_string(port) + " ";
        EXPECT_NE(ssListeners.find(local), std::string::npos) << "ss lists " << local;
        const auto entry = findPort(port, isTCP);
        ASSERT_NE(entry, second.ports->end()) << port;
        EXPECT_EQ(entry->pid, owner) << port;
        EXPECT_EQ(entry->bindAddress, "127.0.0.1");
    }
    // Named from the process list, not from ss, which cuts the name at its first ")".
    EXPECT_EQ(findPort(oddPort, true)->processName, "a @PORTS x) (");

    EXPECT_EQ(second.memory->totalBytes, std::stoull(freeTotal));
    const auto root = std::ranges::find(*second.volumes, std::string("/"), &VolumeInfo::mountPath);
    ASSERT_NE(root, second.volumes->end());
    EXPECT_EQ(root->totalBytes, std::stoull(dfRoot) * 1024);
    EXPECT_EQ(root->name, "Root (/)");

    ASSERT_EQ(written, "0\n") << "the 200 MiB write failed";
    const bool countedDisk = std::ranges::any_of(firstBlock, [](const std::string& line) {
        std::istringstream fields(line);
        std::string major, minor, name;
        fields >> major >> minor >> name;
        for (std::string_view prefix : { "sd", "vd", "xvd", "hd", "nvme", "mmcblk" }) {
            if (name.starts_with(prefix)) {
                return true;
            }
        }
        return false;
    });
    if (countedDisk) {
        EXPECT_GE(second.disk->sessionWriteBytes, 200u * 1024 * 1024 * 95 / 100);
        EXPECT_GT(second.disk->writeBytesPerSec, 200.0 * 1024 * 1024 * 0.95 / (sampleSeconds * 1.1 + 0.05));
    } else {
        std::cout << "no whole disk in /proc/diskstats: the write rate is not compared\n";
    }
}

TEST(RemoteAgentLiveTest, AThousandSleepingProcessesInOneTick)
{
    std::vector<Child> sleepers(1000);
    for (Child& sleeper : sleepers) {
        char sleep[] = "sleep";
        char seconds[] = "600";
        char* argv[] = { sleep, seconds, nullptr };
        ASSERT_EQ(posix_spawnp(&sleeper.pid, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    Session session;
    session.sample("SAMPLE 1 0 0");
    const auto start = std::chrono::steady_clock::now();
    const auto [bundle, block] = session.sample("SAMPLE 1 0 0");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(bundle.processes);
    for (const Child& sleeper : sleepers) {
        EXPECT_NE(
            std::ranges::find(*bundle.processes, sleeper.pid, &ProcessEntry::pid), bundle.processes->end());
    }
    std::cout << bundle.processes->size() << " processes in " << seconds << " s\n";
    ::testing::Test::RecordProperty("tick_seconds", std::to_string(seconds));
    // A generous bound: the session's own deadline for a block is 10 s.
    EXPECT_LT(seconds, 5.0);
}

}
}
