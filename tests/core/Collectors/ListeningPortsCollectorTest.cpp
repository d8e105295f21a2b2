/*
 * Checks the listing of listening TCP ports and bound UDP ports together with the processes that
 * own them. Hand-made records pin the sort order and the naming of owners, and a recorded proc
 * tree pins the parsing. The live test opens real sockets, shares them with a forked child and
 * compares the collector's rows with those of ss. It also requires the same entries from the
 * remembered-owner path and from the /proc/net tables.
 */
#include "core/Collectors/ListeningPortsCollector.hpp"

#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace orvantis;
using orvantis::test::fixturePath;
using orvantis::test::runProgram;

namespace
{

// The result is zeroed first and the copy stops one byte short of the buffer, so the address stays
// terminated even when the text is too long.
OrvantisListeningPort record(
    std::int32_t pid, std::uint16_t port, bool isTCP, const char* address, bool isIPv6 = false)
{
    OrvantisListeningPort result {};
    result.pid = pid;
    result.port = port;
    result.isTCP = isTCP;
    result.isIPv6 = isIPv6;
    std::strncpy(result.address, address, sizeof result.address - 1);
    return result;
}

ProcessEntry process(std::int32_t pid, std::string name, std::string path = {}, bool gui = false)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.name = std::move(name);
    entry.executablePath = std::move(path);
    entry.isGUIApp = gui;
    return entry;
}

std::vector<std::string> ids(const std::vector<ListeningPortEntry>& entries)
{
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.id);
    return result;
}

}

TEST(ListeningPortsCollector, OrderIsProtocolThenPortThenOwnerNameIgnoringCase)
{
    // Pid 9 is left out on purpose: its record must still be listed.
    const ProcessByPID owners { { 1, process(1, "nginx") }, { 2, process(2, "Nginx") },
        { 3, process(3, "Zeta") }, { 4, process(4, "alfa") }, { 5, process(5, "Ćma") },
        { 6, process(6, "cma") } };
    // The UDP record comes first here and has the lowest port, yet must end last, since protocol
    // outranks port. The four records on port 80 run 1, 2, 2, 1, so a sort that is not stable, or
    // one that falls back to pid or address, would show.
    const std::vector<OrvantisListeningPort> records { record(9, 53, false, "0.0.0.0"),
        record(1, 80, true, "0.0.0.0"), record(2, 80, true, "0.0.0.0"), record(3, 443, true, "::", true),
        record(4, 443, true, "::", true), record(5, 65535, true, "127.0.0.1"),
        record(6, 65535, true, "127.0.0.1"), record(2, 80, true, "127.0.0.1"),
        record(1, 80, true, "127.0.0.1") };
    const auto entries = ListeningPortsCollector::fromRecords(records, owners);
    // Names equal but for case keep the records' order; a plain byte order would put "Zeta" first
    // and "Ćma" after every ASCII name.
    EXPECT_EQ(ids(entries),
        (std::vector<std::string> { "1-tcp-0.0.0.0-80", "2-tcp-0.0.0.0-80", "2-tcp-127.0.0.1-80",
            "1-tcp-127.0.0.1-80", "4-tcp-::-443", "3-tcp-::-443", "6-tcp-127.0.0.1-65535",
            "5-tcp-127.0.0.1-65535", "9-udp-0.0.0.0-53" }));
}

TEST(ListeningPortsCollector, OwnersFromTheMapOrByNumber)
{
    // The records below are given with port 8080 first, so the owner found in the map moves to
    // entries[0] by its port, 3000.
    const ProcessByPID owners { { 7, process(7, "Web (dev) server", "/opt/web app/bin/serve", true) } };
    const std::vector<OrvantisListeningPort> records { record(4242, 8080, true, "::", true),
        record(7, 3000, true, "::ffff:127.0.0.1", true) };
    const auto entries = ListeningPortsCollector::fromRecords(records, owners);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0],
        (ListeningPortEntry(
            7, 3000, true, true, "::ffff:127.0.0.1", "Web (dev) server", "/opt/web app/bin/serve", true)));
    // A pid without an entry in the map keeps its row: the name is made from the number, the path
    // is empty and the GUI flag is off.
    EXPECT_EQ(entries[1].id, "4242-tcp-::-8080");
    EXPECT_EQ(entries[1].processName, "PID 4242");
    EXPECT_EQ(entries[1].bindAddress, "::");
    EXPECT_TRUE(entries[1].executablePath.empty());
    EXPECT_FALSE(entries[1].isGUIApp);
    EXPECT_TRUE(entries[1].isIPv6);
}

TEST(ListeningPortsCollector, RecordedProcTreeUnderAPolishLocale)
{
    // Pid 1500 is a known process that contributes no row from this tree.
    const ProcessByPID owners { { 1200, process(1200, "Web (dev) server") },
        { 1300, process(1300, "dnsmasq") }, { 1500, process(1500, "gone") } };
    ASSERT_TRUE(orvantis::test::switchToPolishLocale());
    const auto entries = ListeningPortsCollector::collect(owners, fixturePath("ports-recorded-proc"));
    // Restored before the comparison, so later tests run in the C locale whatever the outcome.
    orvantis::test::restoreCLocale();
    EXPECT_EQ(ids(entries),
        (std::vector<std::string> { "1200-tcp-0.0.0.0-8080", "1200-tcp-::-8080",
            "1200-tcp-::ffff:127.0.0.1-9000", "1300-udp-0.0.0.0-53", "1300-udp-127.0.0.1-53",
            "1300-udp-fe80::1-546" }));
    EXPECT_TRUE(ListeningPortsCollector::collect(
        { { 1500, process(1500, "gone") } }, fixturePath("ports-recorded-proc"))
                    .empty());
    // Without owners nothing is listed at all, unlike fromRecords, which gives unknown pids a
    // made-up name. Here the map decides whose sockets are looked up.
    EXPECT_TRUE(ListeningPortsCollector::collect({}, fixturePath("ports-recorded-proc")).empty());
}

namespace
{

using LiveRow = std::tuple<std::int32_t, std::string, std::string, int>; // pid, protocol, address, port

// Binds to the given address and returns a descriptor the caller must close, or -1. The port is
// left at zero in the cleared storage, so the kernel picks a free one and tests do not collide
// over fixed numbers; localPort tells which it was.
int openSocket(int family, int type, const char* address, bool listening)
{
    const int fd = ::socket(family, type, 0);
    if (fd < 0)
        return -1;
    sockaddr_storage storage {};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &in->sin_addr);
        length = sizeof *in;
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address, &in6->sin6_addr);
        length = sizeof *in6;
    }
    // UDP has no listen step, so callers pass false for it and the bind alone makes the socket
    // show up. On failure the descriptor is closed here, since the caller receives only -1.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0
        || (listening && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks the kernel for the bound address and turns the port from network to host byte order. The
// family stored in the answer tells which of the two structures to read.
int localPort(int fd)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    return storage.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port)
                                        : ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
}

// The sockets `ss -tuanpH` gives for the pids: TCP in LISTEN, UDP with any state.
std::set<LiveRow> socketsFromSS(const std::set<std::int32_t>& pids)
{
    std::set<LiveRow> rows;
    std::istringstream lines(runProgram({ "ss", "-tuanpH" }).output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string protocol, state, receive, send, local;
        // The first five columns of a line; the owners come later in the line and are searched for
        // separately below.
        words >> protocol >> state >> receive >> send >> local;
        if ((protocol == "tcp" && state != "LISTEN") || (protocol != "tcp" && protocol != "udp"))
            continue;
        // An IPv6 address has colons of its own, so the last one marks the port: "[::1]:631"
        // splits into "[::1]" and 631, and the brackets are then removed.
        const auto colon = local.rfind(':');
        std::string host = local.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[')
            host = host.substr(1, host.size() - 2);
        // ss prints a star for an IPv6 wildcard socket that also takes IPv4, where the collector
        // says "::".
        if (host == "*")
            host = "::";
        const int port = std::stoi(local.substr(colon + 1));
        // A socket shared by several processes has one line with several owners, such as pid=10
        // and pid=11, and each wanted pid gets its own row. The number is read up to the comma
        // after it, and the set swallows a pid repeated for a second descriptor.
        for (std::size_t at = line.find("pid="); at != std::string::npos; at = line.find("pid=", at + 4)) {
            const std::int32_t pid = std::stoi(line.substr(at + 4));
            if (pids.contains(pid))
                rows.emplace(pid, protocol, host, port);
        }
    }
    return rows;
}

}

TEST(ListeningPortsCollector, RealListenersOfThisProcessAndAForkedChildMatchSS)
{
    // One socket for each form of address that is easy to get wrong: plain IPv4, IPv6 loopback,
    // IPv6 wildcard and IPv4 mapped into IPv6, plus UDP on the wildcard and on loopback.
    const int tcp4 = openSocket(AF_INET, SOCK_STREAM, "127.0.0.1", true);
    const int tcp6Loopback = openSocket(AF_INET6, SOCK_STREAM, "::1", true);
    const int tcp6Any = openSocket(AF_INET6, SOCK_STREAM, "::", true);
    const int tcp6Mapped = openSocket(AF_INET6, SOCK_STREAM, "::ffff:127.0.0.1", true);
    const int udpAny = openSocket(AF_INET, SOCK_DGRAM, "0.0.0.0", false);
    const int udpLoopback = openSocket(AF_INET, SOCK_DGRAM, "127.0.0.1", false);
    ASSERT_TRUE(
        tcp4 >= 0 && tcp6Loopback >= 0 && tcp6Any >= 0 && tcp6Mapped >= 0 && udpAny >= 0 && udpLoopback >= 0);
    // A connection shares the listener's port on its accepted end; neither end is listening.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<std::uint16_t>(localPort(tcp4)));
    ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    const int accepted = ::accept(tcp4, nullptr, nullptr);
    ASSERT_GE(accepted, 0);

    // The child reports its port through portPipe; holdPipe keeps it alive, with its sockets open,
    // until the parent has taken all listings.
    int portPipe[2];
    int holdPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    ASSERT_EQ(::pipe(holdPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Inherits every socket above and adds one of its own.
        ::close(holdPipe[1]);
        const int own = openSocket(AF_INET, SOCK_STREAM, "127.0.0.1", true);
        // Port 0 tells the parent that the child could not open its socket; the ASSERT_GT below
        // catches it.
        const int port = own >= 0 ? localPort(own) : 0;
        if (::write(portPipe[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        char ignored;
        // This read ends when the last write end of holdPipe closes. The child therefore closed
        // its own copy above, or it would wait for itself. It leaves with _exit so that the test
        // framework's shutdown does not run twice.
        while (::read(holdPipe[0], &ignored, 1) > 0) { }
        ::_exit(0);
    }
    ::close(holdPipe[0]);
    int childPort = 0;
    // Blocks until the child has its listener, so the listings below cannot run too early.
    ASSERT_EQ(::read(portPipe[0], &childPort, sizeof childPort), static_cast<ssize_t>(sizeof childPort));
    ASSERT_GT(childPort, 0);

    const std::int32_t self = ::getpid();
    // Blanks and brackets in the names must come through unchanged.
    const ProcessByPID owners { { self, process(self, "orvantis test") },
        { child, process(child, "child (fork) worker") } };
    const auto entries = ListeningPortsCollector::collect(owners);
    // The sampling loop's listing, with the owners remembered between listings, twice.
    SocketOwnerCache remembered;
    const auto firstRemembered = ListeningPortsCollector::collect(owners, remembered);
    const auto secondRemembered = ListeningPortsCollector::collect(owners, remembered);
    // The same root by another name reads the /proc/net tables instead of the netlink dump.
    const auto fromTables = ListeningPortsCollector::collect(owners, "/proc/self/root");
    const auto fromSS = socketsFromSS({ self, child });
    std::set<LiveRow> expected;
    // Forking shares the six sockets, so they belong to both pids: twelve rows, and the child's
    // own listener makes thirteen.
    for (std::int32_t pid : { self, static_cast<std::int32_t>(child) }) {
        expected.emplace(pid, "tcp", "127.0.0.1", localPort(tcp4));
        expected.emplace(pid, "tcp", "::1", localPort(tcp6Loopback));
        expected.emplace(pid, "tcp", "::", localPort(tcp6Any));
        expected.emplace(pid, "tcp", "::ffff:127.0.0.1", localPort(tcp6Mapped));
        expected.emplace(pid, "udp", "0.0.0.0", localPort(udpAny));
        expected.emplace(pid, "udp", "127.0.0.1", localPort(udpLoopback));
    }
    expected.emplace(child, "tcp", "127.0.0.1", childPort);

    ::close(holdPipe[1]);
    ::waitpid(child, nullptr, 0);
    // Clean-up comes before the comparisons. By now the child has been released and reaped, and
    // the listings are plain data that no longer need the sockets.
    for (int fd : { tcp4, tcp6Loopback, tcp6Any, tcp6Mapped, udpAny, udpLoopback, client, accepted,
             portPipe[0], portPipe[1] })
        ::close(fd);

    // A set hides repeated rows, which is why the sizes are compared separately at the end.
    std::set<LiveRow> listed;
    for (const auto& entry : entries) {
        listed.emplace(entry.pid, entry.isTCP ? "tcp" : "udp", entry.bindAddress, entry.port);
        EXPECT_EQ(entry.processName, entry.pid == self ? "orvantis test" : "child (fork) worker");
        EXPECT_EQ(entry.isIPv6, entry.bindAddress.find(':') != std::string::npos) << entry.id;
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed, fromSS);
    EXPECT_EQ(entries, fromTables);
    EXPECT_EQ(entries, firstRemembered);
    EXPECT_EQ(entries, secondRemembered);
    EXPECT_EQ(entries.size(), listed.size()) << "no socket listed twice";
}
