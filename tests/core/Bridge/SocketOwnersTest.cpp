#include "OrvantisSockets.h"

#include "tests/core/Bridge/SocketOwnerProcesses.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProcessListing.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace orvantis::test;

namespace
{

using Rows = std::vector<std::string>; // "pid protocol address port", in the bridge's order

struct OwnersDeleter {
    void operator()(OrvantisSocketOwners* owners) const { orvantis_socket_owners_destroy(owners); }
};
using Owners = std::unique_ptr<OrvantisSocketOwners, OwnersDeleter>;

Rows rowsOf(const std::vector<OrvantisListeningPort>& ports, std::int32_t count)
{
    Rows rows;
    for (std::int32_t i = 0; i < count; ++i)
        rows.push_back(fmt::format(
            "{} {} {} {}", ports[i].pid, ports[i].isTCP ? "tcp" : "udp", ports[i].address, ports[i].port));
    return rows;
}

// The parent of `pid`; 0 when the process is gone.
std::int32_t parentOf(std::int32_t pid)
{
    const auto process = processStat(pid);
    return process ? process->parent : 0;
}

// Lists with each pid's parent, as the process sampler hands them over.
Rows cached(OrvantisSocketOwners* owners, const std::vector<std::int32_t>& pids)
{
    std::vector<std::int32_t> parents;
    for (std::int32_t pid : pids)
        parents.push_back(parentOf(pid));
    std::vector<OrvantisListeningPort> ports(1024);
    return rowsOf(ports,
        orvantis_list_listening_ports_cached(
            owners, pids.data(), parents.data(), static_cast<std::int32_t>(pids.size()), ports.data(), 1024));
}

Rows fresh(const std::vector<std::int32_t>& pids, const std::string& root = "/")
{
    std::vector<OrvantisListeningPort> ports(1024);
    return rowsOf(ports,
        orvantis_list_listening_ports_at(
            root.c_str(), pids.data(), static_cast<std::int32_t>(pids.size()), ports.data(), 1024));
}

// Before Linux 6.2 /proc/PID/fd has no size, so every cached listing is a full read: there only the
// listings can be compared, not the reads the cache saves.
bool kernelCountsDescriptors()
{
    struct stat status {
    };
    return ::stat("/proc/self/fd", &status) == 0 && status.st_size > 0;
}

bool writeFile(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written
        = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0)
        ::close(fd);
    return written;
}

// Enters the namespaces of `flags`, inside a new user namespace (where this user is root) when asked.
bool unshareAs(int flags, bool needUser)
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(flags | (needUser ? CLONE_NEWUSER : 0)) != 0)
        return false;
    return !needUser
        || (writeFile("/proc/self/setgroups", "deny")
            && writeFile("/proc/self/uid_map", fmt::format("0 {} 1", uid))
            && writeFile("/proc/self/gid_map", fmt::format("0 {} 1", gid)));
}

// Each test gets a network namespace of its own with the loopback up: the socket table then holds only
// the test's sockets, so no other program's new listener starts a full scan in the middle of a test.
class SocketOwners : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(unshareAs(CLONE_NEWNET, false) || unshareAs(CLONE_NEWNET, true))
            << "no network namespace: " << std::strerror(errno);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request {};
        std::strcpy(request.ifr_name, "lo");
        ASSERT_EQ(::ioctl(fd, SIOCGIFFLAGS, &request), 0);
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ASSERT_EQ(::ioctl(fd, SIOCSIFFLAGS, &request), 0);
        ::close(fd);
    }
};

std::set<std::string> asSet(const Rows& rows)
{
    return { rows.begin(), rows.end() };
}

}

TEST_F(SocketOwners, UnchangedProcessesAreNotReadAgainAndListingsMatchFreshOnes)
{
    const int tcp = listenOn(SOCK_STREAM);
    const int udp = listenOn(SOCK_DGRAM);
    ASSERT_GE(tcp, 0);
    ASSERT_GE(udp, 0);
    Channel channel;
    auto child = ChildProcess::fork([&] {
        const int own = listenOn(SOCK_STREAM); // beside the two inherited ones
        channel.answer(portOf(own));
        while (channel.next() >= 0) { }
        return 0;
    });
    const int childPort = channel.awaitAnswer();
    ASSERT_GT(childPort, 0);
    const std::vector<std::int32_t> pids { child.pid(), ::getpid() };

    Owners owners(orvantis_socket_owners_create("/"));
    ASSERT_NE(owners, nullptr);
    const Rows first = cached(owners.get(), pids);
    const auto afterFirst = orvantis_socket_owners_counters(owners.get());
    const Rows second = cached(owners.get(), pids);
    const auto afterSecond = orvantis_socket_owners_counters(owners.get());
    const Rows now = fresh(pids);

    // The same records in the same order (pid order, then descriptor order) as a fresh listing.
    ASSERT_EQ(asSet(now),
        (std::set<std::string> { tcpRow(child.pid(), portOf(tcp)),
            fmt::format("{} udp 127.0.0.1 {}", child.pid(), portOf(udp)),
            tcpRow(child.pid(), static_cast<std::uint16_t>(childPort)), tcpRow(::getpid(), portOf(tcp)),
            fmt::format("{} udp 127.0.0.1 {}", ::getpid(), portOf(udp)) }));
    EXPECT_EQ(now.front().substr(0, now.front().find(' ')), std::to_string(child.pid()));
    EXPECT_EQ(first, now);
    EXPECT_EQ(second, now);
    if (kernelCountsDescriptors()) {
        EXPECT_EQ(afterFirst.fullScans, 1U);
        EXPECT_EQ(afterSecond.fullScans, 1U) << "no new socket, so no full scan";
        EXPECT_EQ(afterSecond.processScans, 0U) << "neither process changed";
    }

    // Every tenth listing reads everything again.
    for (int listing = 3; listing <= 11; ++listing)
        EXPECT_EQ(cached(owners.get(), pids), now);
    if (kernelCountsDescriptors()) {
        EXPECT_EQ(orvantis_socket_owners_counters(owners.get()).fullScans, 2U);
    }

    // A listener of this process's own, made between two listings.
    const int another = listenOn(SOCK_STREAM);
    ASSERT_GE(another, 0);
    const Rows withAnother = fresh(pids);
    EXPECT_NE(std::find(withAnother.begin(), withAnother.end(), tcpRow(::getpid(), portOf(another))),
        withAnother.end());
    EXPECT_EQ(cached(owners.get(), pids), withAnother);
    ::close(another);
    ::close(tcp);
    ::close(udp);
}

TEST_F(SocketOwners, ListenerOfAnExitedOwnerReplacedOnTheSamePort)
{
    // The second process is already known when the first one exits: it made its socket before the
    // listing and puts it in LISTEN on the freed port after it, so its descriptors do not change.
    Channel firstChannel;
    auto first = ChildProcess::fork([&] {
        firstChannel.answer(portOf(listenOn(SOCK_STREAM)));
        while (firstChannel.next() >= 0) { }
        return 0;
    });
    Channel secondChannel;
    auto second = ChildProcess::fork([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        secondChannel.answer(fd);
        const int port = secondChannel.next();
        secondChannel.answer(bindLoopback(fd, SOCK_STREAM, static_cast<std::uint16_t>(port)));
        while (secondChannel.next() >= 0) { }
        return 0;
    });
    const int port = firstChannel.awaitAnswer();
    ASSERT_GT(port, 0);
    ASSERT_GE(secondChannel.awaitAnswer(), 0);
    const pid_t firstPid = first.pid();
    const std::vector<std::int32_t> pids { firstPid, second.pid() };
    Owners owners(orvantis_socket_owners_create("/"));
    ASSERT_NE(owners, nullptr);
    EXPECT_EQ(cached(owners.get(), pids), Rows { tcpRow(firstPid, static_cast<std::uint16_t>(port)) });

    ::kill(firstPid, SIGKILL);
    first.wait();
    ASSERT_EQ(secondChannel.ask(port), 1) << "the port is free again";
    const Rows expected { tcpRow(second.pid(), static_cast<std::uint16_t>(port)) };
    EXPECT_EQ(cached(owners.get(), pids), expected);
    EXPECT_EQ(fresh(pids), expected);
}

TEST_F(SocketOwners, SocketsHandedToAForkedChildOrSentToARunningProcess)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // The server listens, forks a child that keeps the listener, sends it to the receiver, and then
    // closes its own copy and opens a file under the same number, so it keeps as many descriptors.
    Channel serverChannel;
    auto server = ChildProcess::fork([&] {
        const int listener = listenOn(SOCK_STREAM);
        serverChannel.answer(portOf(listener));
        for (int command; (command = serverChannel.next()) >= 0;) {
            if (command == 'f') {
                serverChannel.answer(forkSleeper());
            } else if (command == 's') {
                sendDescriptor(pair[0], listener);
                serverChannel.answer(0);
            } else if (command == 'c') {
                const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                const bool replaced = ::dup2(file, listener) == listener;
                ::close(file);
                serverChannel.answer(replaced ? 0 : 1);
            }
        }
        return 0;
    });
    Channel receiverChannel;
    auto receiver = ChildProcess::fork([&] {
        receiverChannel.answer(0);
        int held = -1;
        for (int command; (command = receiverChannel.next()) >= 0;) {
            if (command == 'r') {
                held = receiveDescriptor(pair[1]);
                receiverChannel.answer(held);
            }
        }
        return 0;
    });
    const auto port = static_cast<std::uint16_t>(serverChannel.awaitAnswer());
    ASSERT_GT(port, 0);
    ASSERT_EQ(receiverChannel.awaitAnswer(), 0);

    Owners owners(orvantis_socket_owners_create("/"));
    ASSERT_NE(owners, nullptr);
    const pid_t serverPid = server.pid();
    EXPECT_EQ(cached(owners.get(), { serverPid, receiver.pid() }), Rows { tcpRow(serverPid, port) });

    const pid_t forked = serverChannel.ask('f');
    ASSERT_GT(forked, 0);
    std::vector<std::int32_t> pids { serverPid, receiver.pid(), forked };
    EXPECT_EQ(cached(owners.get(), pids), (Rows { tcpRow(serverPid, port), tcpRow(forked, port) }));

    ASSERT_EQ(serverChannel.ask('s'), 0);
    ASSERT_GE(receiverChannel.ask('r'), 0);
    const Rows shared { tcpRow(serverPid, port), tcpRow(receiver.pid(), port), tcpRow(forked, port) };
    EXPECT_EQ(cached(owners.get(), pids), shared);
    EXPECT_EQ(fresh(pids), shared);

    ASSERT_EQ(serverChannel.ask('c'), 0);
    const Rows withoutServer { tcpRow(receiver.pid(), port), tcpRow(forked, port) };
    EXPECT_EQ(cached(owners.get(), pids), withoutServer);
    EXPECT_EQ(fresh(pids), withoutServer);
    if (kernelCountsDescriptors()) {
        EXPECT_EQ(orvantis_socket_owners_counters(owners.get()).fullScans, 1U)
            << "the listener was known all along; only the changed processes were read";
    }
    ::kill(forked, SIGKILL);
    ::close(pair[0]);
    ::close(pair[1]);
}

namespace
{

// A sender keeps the listener it hands over; the receiver opens a spare file at start and, on receiving,
// does `afterReceiving(received, spare)`. It must be listed within ten listings and stay listed.
void expectReceiverListedWithinTenListings(const std::function<bool(int, int)>& afterReceiving)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Channel senderChannel;
    auto sender = ChildProcess::fork([&] {
        const int listener = listenOn(SOCK_STREAM);
        senderChannel.answer(portOf(listener));
        for (int command; (command = senderChannel.next()) >= 0;) {
            sendDescriptor(pair[0], listener);
            senderChannel.answer(0);
        }
        return 0;
    });
    Channel receiverChannel;
    auto receiver = ChildProcess::fork([&] {
        const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        receiverChannel.answer(spare >= 0 ? 0 : 1);
        for (int command; (command = receiverChannel.next()) >= 0;) {
            const int held = receiveDescriptor(pair[1]);
            receiverChannel.answer(held >= 0 && afterReceiving(held, spare) ? 0 : 1);
        }
        return 0;
    });
    const auto port = static_cast<std::uint16_t>(senderChannel.awaitAnswer());
    ASSERT_GT(port, 0);
    ASSERT_EQ(receiverChannel.awaitAnswer(), 0);

    Owners owners(orvantis_socket_owners_create("/"));
    ASSERT_NE(owners, nullptr);
    const std::vector<std::int32_t> pids { sender.pid(), receiver.pid() };
    // The first listing reads every process, so the hand-over comes right after a full read: the worst case.
    EXPECT_EQ(cached(owners.get(), pids), Rows { tcpRow(sender.pid(), port) });
    ASSERT_EQ(senderChannel.ask('s'), 0);
    ASSERT_EQ(receiverChannel.ask('r'), 0);
    const Rows both { tcpRow(sender.pid(), port), tcpRow(receiver.pid(), port) };
    ASSERT_EQ(fresh(pids), both);
    int listings = 0;
    for (Rows rows; listings < 10 && rows != both;) {
        rows = cached(owners.get(), pids);
        ++listings;
        EXPECT_TRUE(rows == both || rows == Rows { tcpRow(sender.pid(), port) })
            << "the sender stays listed; listing " << listings;
    }
    EXPECT_EQ(cached(owners.get(), pids), both) << "listed after " << listings << " listings, and kept";
    ::close(pair[0]);
    ::close(pair[1]);
}

}

TEST_F(SocketOwners, AReceiverThatKeepsItsDescriptorCountIsListedWithinTenListings)
{
    // The receiver closes another descriptor at once, so its count stays and nothing but the periodic full
    // read can see what it received.
    expectReceiverListedWithinTenListings([](int, int spare) { return ::close(spare) == 0; });
}

TEST_F(SocketOwners, AReceiverThatPutsTheSocketUnderANumberItHadIsListedWithinTenListings)
{
    // A process whose count changed is read only under numbers new since its last read. One that puts the
    // listener under a number it had (and opens two files, so its count changes) is found as above.
    expectReceiverListedWithinTenListings([](int held, int spare) {
        return ::dup3(held, spare, O_CLOEXEC) == spare && ::close(held) == 0
            && ::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0 && ::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0;
    });
}

TEST_F(SocketOwners, NewProcessesAreReadUnlessTheirParentCouldNotHaveHandedThemASocket)
{
    // The owner listens and makes children on demand: a direct one, and an orphan (its parent exits at
    // once, so it is handed to a reaper). The other process has no listener and makes one child.
    Channel ownerChannel;
    auto owner = ChildProcess::fork([&] {
        const int listener = listenOn(SOCK_STREAM);
        ownerChannel.answer(portOf(listener));
        for (int command; (command = ownerChannel.next()) >= 0;) {
            int link[2];
            if (::pipe(link) != 0)
                ::_exit(5);
            const pid_t child = ::fork();
            if (child == 0) {
                if (command == 'o') {
                    const pid_t orphan = forkSleeper(true);
                    (void)!::write(link[1], &orphan, sizeof orphan);
                    ::_exit(0);
                }
                dieWithParent();
                ::pause();
                ::_exit(0);
            }
            pid_t made = child;
            if (command == 'o') {
                (void)!::read(link[0], &made, sizeof made);
                ::waitpid(child, nullptr, 0);
            }
            ::close(link[0]);
            ::close(link[1]);
            ownerChannel.answer(made);
        }
        return 0;
    });
    Channel plainChannel;
    auto plain = ChildProcess::fork([&] {
        plainChannel.answer(0);
        while (plainChannel.next() >= 0)
            plainChannel.answer(forkSleeper());
        return 0;
    });
    const auto port = static_cast<std::uint16_t>(ownerChannel.awaitAnswer());
    ASSERT_GT(port, 0);
    ASSERT_EQ(plainChannel.awaitAnswer(), 0);
    Owners owners(orvantis_socket_owners_create("/"));
    ASSERT_NE(owners, nullptr);
    std::vector<std::int32_t> pids { owner.pid(), plain.pid() };
    EXPECT_EQ(cached(owners.get(), pids), Rows { tcpRow(owner.pid(), port) });

    const pid_t plainChild = plainChannel.ask('c');
    pids.push_back(plainChild);
    EXPECT_EQ(cached(owners.get(), pids), Rows { tcpRow(owner.pid(), port) });
    if (kernelCountsDescriptors()) {
        EXPECT_EQ(orvantis_socket_owners_counters(owners.get()).processScans, 0U)
            << "a child of a process without listeners is not read";
    }

    const pid_t direct = ownerChannel.ask('c');
    const pid_t orphan = ownerChannel.ask('o');
    // Nobody else ends the orphan: it goes with the test, whatever the test's outcome.
    const std::unique_ptr<const pid_t, void (*)(const pid_t*)> endOrphan(&orphan, [](const pid_t* pid) {
        if (*pid > 0)
            ::kill(*pid, SIGKILL);
    });
    ASSERT_GT(direct, 0);
    ASSERT_GT(orphan, 0);
    EXPECT_NE(parentOf(orphan), owner.pid());
    pids.push_back(direct);
    pids.push_back(orphan);
    const Rows expected { tcpRow(owner.pid(), port), tcpRow(direct, port), tcpRow(orphan, port) };
    EXPECT_EQ(cached(owners.get(), pids), expected);
    EXPECT_EQ(fresh(pids), expected);
    const auto counters = orvantis_socket_owners_counters(owners.get());
    if (kernelCountsDescriptors()) {
        EXPECT_EQ(counters.fullScans, 1U);
        EXPECT_EQ(counters.processScans, 2U) << "the two new children of the owner, and nothing else";
    }
}

namespace
{

// A process without listeners that, when asked, makes a child that listens, and answers the child's pid
// once it does.
ChildProcess forkListenerMaker(Channel& channel)
{
    return ChildProcess::fork([&channel] {
        channel.answer(0);
        while (channel.next() >= 0) {
            int link[2];
            if (::pipe(link) != 0)
                ::_exit(5);
            const pid_t child = ::fork();
            if (child == 0) {
                dieWithParent();
                const int listener = listenOn(SOCK_STREAM);
                (void)!::write(link[1], &listener, sizeof listener);
                ::pause();
                ::_exit(0);
            }
            int listener = -1;
            (void)!::read(link[0], &listener, sizeof listener);
            ::close(link[0]);
            ::close(link[1]);
            channel.answer(listener >= 0 ? child : -1);
        }
        return 0;
    });
}

std::vector<std::int32_t> runningPids()
{
    std::vector<std::int32_t> pids;
    for (const auto& process : allProcesses())
        pids.push_back(process.pid);
    std::ranges::sort(pids);
    return pids;
}

}

TEST_F(SocketOwners, AListenerWhoseOwnerIsHandedOverOnlyLaterIsFoundThen)
{
    // Ports are also listed between two process samples, with the pids of the earlier one: the owner of
    // a new listener may come only with a later listing, as the child of a process that holds none.
    Channel channel;
    auto maker = forkListenerMaker(channel);
    ASSERT_EQ(channel.awaitAnswer(), 0);
    Owners owners(orvantis_socket_owners_create("/"));
    ASSERT_NE(owners, nullptr);
    std::vector<std::int32_t> pids { maker.pid() };
    EXPECT_EQ(cached(owners.get(), pids), Rows {});
    const pid_t child = channel.ask('l');
    ASSERT_GT(child, 0);
    EXPECT_EQ(cached(owners.get(), pids), Rows {}) << "its owner is not handed over yet";
    pids.push_back(child);
    const Rows expected = fresh(pids);
    ASSERT_EQ(expected.size(), 1U);
    EXPECT_EQ(cached(owners.get(), pids), expected);
    EXPECT_EQ(cached(owners.get(), pids), expected) << "and stays found";
}

TEST_F(SocketOwners, AnotherUsersProcessIsNotTriedAgainWhileItStaysTheSame)
{
    // Without root, another user's descriptors cannot be listed. Trying again at every listing would
    // cost a failed read for each of them: most of a desktop's services.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process of another user is made as root";
    if (!kernelCountsDescriptors())
        GTEST_SKIP() << "without descriptor counts every listing reads every process";
    const pid_t rootSleeper = forkSleeper();
    const std::string report = outputOfChild(becomeUser(65534, 65534), [rootSleeper]() -> std::string {
        ::prctl(PR_SET_DUMPABLE, 1); // as an ordinary process of the user: its own folder readable
        const int listener = listenOn(SOCK_STREAM);
        Owners owners(orvantis_socket_owners_create("/"));
        if (listener < 0 || owners == nullptr)
            return "no listener or no cache";
        const std::vector<std::int32_t> pids { rootSleeper, ::getpid() };
        const Rows first = cached(owners.get(), pids);
        const auto afterFirst = orvantis_socket_owners_counters(owners.get());
        const Rows second = cached(owners.get(), pids);
        const auto afterSecond = orvantis_socket_owners_counters(owners.get());
        const Rows expected { tcpRow(::getpid(), portOf(listener)) };
        return fmt::format("listings {}\nfullScans {}\nprocessScans {}\n",
            first == expected && second == expected ? "right" : "wrong", afterSecond.fullScans,
            afterSecond.processScans - afterFirst.processScans);
    });
    ::kill(rootSleeper, SIGKILL);
    ::waitpid(rootSleeper, nullptr, 0);
    EXPECT_EQ(report, "listings right\nfullScans 1\nprocessScans 0\n");
}

TEST_F(SocketOwners, AProcessWhoseFolderInodeIsMadeAgainIsReadAgain)
{
    // The kernel may drop the inode of a /proc/PID/fd that nothing holds open and later make a new one
    // for the same process. Only processes beyond the budget of kept folders are exposed, and only when
    // their parent is not re-read too: the budget is made small, and dropping the kernel's caches makes
    // it happen now.
    if (::geteuid() != 0)
        GTEST_SKIP() << "dropping the kernel's caches needs root";
    Channel channel;
    auto maker = forkListenerMaker(channel);
    ASSERT_EQ(channel.awaitAnswer(), 0);
    const pid_t child = channel.ask('l');
    ASSERT_GT(child, 0);

    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit lowered = limit;
    const auto open = static_cast<rlim_t>(std::distance(
        std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
    lowered.rlim_cur = std::max<rlim_t>(8, open + 2);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    Owners owners(orvantis_socket_owners_create("/"));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_NE(owners, nullptr);
    // The maker keeps its folder, the last of the budget; its child is beyond it.
    const std::size_t budget = lowered.rlim_cur / 8;
    std::vector<std::int32_t> pids;
    for (const std::int32_t pid : runningPids()) {
        if (pid < maker.pid() && pids.size() + 1 < budget)
            pids.push_back(pid);
    }
    ASSERT_EQ(pids.size() + 1, budget) << "too few processes below the test's own";
    pids.push_back(maker.pid());
    pids.push_back(child);
    const Rows expected = fresh(pids);
    ASSERT_EQ(std::ranges::count_if(expected, [&](const std::string& row) { return row.starts_with(std::to_string(child) + " "); }), 1);
    EXPECT_EQ(cached(owners.get(), pids), expected);
    EXPECT_EQ(cached(owners.get(), pids), expected);

    // Nothing here may hold the folder open, or a kept inode would say nothing about the kernel.
    const std::string childFolder = fmt::format("/proc/{}/fd", child);
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        ASSERT_NE(std::filesystem::read_symlink(link.path(), unreadable), childFolder);
    }
    struct stat before {};
    ASSERT_EQ(::stat(childFolder.c_str(), &before), 0);
    // The folder's own entries hold it: a pass frees them, a later one the folder.
    struct stat after = before;
    for (int pass = 0; pass < 5 && after.st_ino == before.st_ino; ++pass) {
        ASSERT_TRUE(writeFile("/proc/sys/vm/drop_caches", "2"));
        ASSERT_EQ(::stat(childFolder.c_str(), &after), 0);
    }
    if (after.st_ino == before.st_ino)
        GTEST_SKIP() << "the kernel kept the folder's inode";
    EXPECT_EQ(cached(owners.get(), pids), fresh(pids));
}

namespace
{

// Runs `scenario` as pid 1 of a new pid namespace (with its own user and mount namespaces and a /proc
// of its own), where pids can be handed out again on purpose; returns what the scenario wrote.
std::string inNewPidNamespace(const std::function<std::string()>& scenario)
{
    return orvantis::test::outputOfChild([] { return true; },
        [&scenario]() -> std::string {
            if (!unshareAs(CLONE_NEWNS | CLONE_NEWPID, true))
                return fmt::format("no pid namespace: {}", std::strerror(errno));
            int output[2];
            if (::pipe(output) != 0)
                return "no pipe";
            const pid_t init = ::fork();
            if (init == 0) {
                ::close(output[0]);
                std::string text;
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                    || ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                    text = fmt::format("mounting proc failed: {}", std::strerror(errno));
                else
                    text = scenario();
                const bool written
                    = ::write(output[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
                ::_exit(written ? 0 : 1);
            }
            ::close(output[1]);
            std::string text;
            char buffer[4096];
            for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<std::size_t>(count));
            ::close(output[0]);
            ::waitpid(init, nullptr, 0);
            return text;
        });
}

long long descriptorCount(pid_t pid)
{
    struct stat status {
    };
    return ::stat(fmt::format("/proc/{}/fd", pid).c_str(), &status) == 0 ? status.st_size : -1;
}

}

TEST_F(SocketOwners, ReusedPidWithAsManyDescriptorsIsReadAgain)
{
    // A process without listeners exits, and its pid goes to a new process that inherited a listener and
    // holds as many descriptors as the old one: only the pid's new identity tells them apart.
    const std::string report = inNewPidNamespace([] {
        Owners owners(orvantis_socket_owners_create("/"));
        const int listener = listenOn(SOCK_STREAM);
        int ready[2];
        if (owners == nullptr || listener < 0 || ::pipe(ready) != 0)
            return std::string("set-up failed");
        // Each child keeps exactly 0, 1, 2, the ready pipe as 3 and `fourth` as 4.
        const auto child = [&ready](int fourth) {
            const int pipeEnd = ::fcntl(ready[1], F_DUPFD, 100);
            const int kept = ::fcntl(fourth, F_DUPFD, 100);
            ::dup2(pipeEnd, 3);
            ::dup2(kept, 4);
            ::close_range(5, ~0U, 0);
            char byte = 1;
            (void)!::write(3, &byte, 1);
            ::pause();
            ::_exit(0);
        };
        const pid_t old = ::fork();
        if (old == 0)
            child(::open("/dev/null", O_RDONLY));
        char byte;
        (void)!::read(ready[0], &byte, 1);
        const std::vector<std::int32_t> pids { 1, old };
        const Rows before = cached(owners.get(), pids);
        const long long oldCount = descriptorCount(old);
        ::kill(old, SIGKILL);
        ::waitpid(old, nullptr, 0);

        const int lastPid = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
        const std::string previous = std::to_string(old - 1);
        if (lastPid < 0
            || ::write(lastPid, previous.data(), previous.size()) != static_cast<ssize_t>(previous.size()))
            return std::string("ns_last_pid could not be set");
        ::close(lastPid);
        const pid_t reused = ::fork();
        if (reused == 0)
            child(listener);
        (void)!::read(ready[0], &byte, 1);
        const long long newCount = descriptorCount(reused);
        const Rows after = cached(owners.get(), pids);
        const Rows now = fresh(pids);
        const auto counters = orvantis_socket_owners_counters(owners.get());
        ::kill(reused, SIGKILL);
        ::waitpid(reused, nullptr, 0);
        const auto join = [](const Rows& rows) {
            std::string text;
            for (const auto& row : rows)
                text += row + ";";
            return text;
        };
        return fmt::format(
            "reused={}\ncounts={}/{}\nbefore={}\nafter={}\nfresh={}\nfullScans={}\nprocessScans={}\n",
            reused == old, oldCount, newCount, join(before), join(after), join(now), counters.fullScans,
            counters.processScans);
    });
    // A container may refuse the nested namespaces (or their /proc), as Podman's tests skip where it cannot
    // run.
    if (report.starts_with("no pid namespace") || report.starts_with("mounting proc failed")) {
        GTEST_SKIP() << report;
    }
    ASSERT_NE(report.find("reused=true"), std::string::npos) << report;
    const auto field = [&report](const std::string& name) {
        const auto start = report.find(name + "=") + name.size() + 1;
        return report.substr(start, report.find('\n', start) - start);
    };
    const std::string counts = field("counts");
    EXPECT_EQ(counts.substr(0, counts.find('/')), counts.substr(counts.find('/') + 1)) << report;
    const std::string before = field("before");
    const std::string after = field("after");
    ASSERT_EQ(std::count(before.begin(), before.end(), ';'), 1) << report;
    EXPECT_EQ(before.substr(0, 2), "1 ") << report;
    EXPECT_EQ(std::count(after.begin(), after.end(), ';'), 2) << report;
    EXPECT_EQ(after, field("fresh")) << report;
    if (kernelCountsDescriptors()) {
        EXPECT_EQ(field("fullScans"), "1") << "the listener was not new: " << report;
        EXPECT_EQ(field("processScans"), "1") << report;
    }
}

TEST_F(SocketOwners, RecordedTreeIsReadInFullEveryTime)
{
    // Below a recorded tree nothing tells a changed process from an unchanged one.
    const std::string root = fixturePath("ports-recorded-proc").string();
    Owners owners(orvantis_socket_owners_create(root.c_str()));
    ASSERT_NE(owners, nullptr);
    const std::vector<std::int32_t> pids { 1300, 1200, 1500, 0, -3, 1300 };
    const Rows expected = fresh(pids, root);
    ASSERT_EQ(expected.size(), 6U);
    EXPECT_EQ(cached(owners.get(), pids), expected);
    EXPECT_EQ(cached(owners.get(), pids), expected);
    const auto counters = orvantis_socket_owners_counters(owners.get());
    EXPECT_EQ(counters.listings, 2U);
    EXPECT_EQ(counters.fullScans, 2U);

    std::vector<OrvantisListeningPort> ports(4);
    EXPECT_EQ(
        orvantis_list_listening_ports_cached(owners.get(), pids.data(), nullptr, 6, ports.data(), 4), 4);
    EXPECT_EQ(orvantis_list_listening_ports_cached(nullptr, pids.data(), nullptr, 6, ports.data(), 4), 0);
    EXPECT_EQ(
        orvantis_list_listening_ports_cached(owners.get(), pids.data(), nullptr, 0, ports.data(), 4), 0);
    EXPECT_EQ(
        orvantis_list_listening_ports_cached(owners.get(), pids.data(), nullptr, 6, ports.data(), 0), 0);
    Owners missing(orvantis_socket_owners_create(fixturePath("no-such-tree").c_str()));
    EXPECT_EQ(
        orvantis_list_listening_ports_cached(missing.get(), pids.data(), nullptr, 6, ports.data(), 4), 0);
}
