/*
 * Checks which network interfaces are listed, their names and order, and the rates and session
 * sums derived from byte counters. Most tests use a recorded reader whose addresses, counters and
 * clock the test changes between samples, so intervals are exact and nothing sleeps. The later
 * tests use the real Linux reader: network namespaces joined by veth pairs carry known traffic and
 * link changes, and the last test compares with this machine's own counters. Entering a namespace
 * affects the calling thread, so samples are taken inside a scope that moves it there and back.
 */
#include "core/Collectors/NetworkMetricsCollector.hpp"

#include "tests/support/ProgramOutput.hpp"
#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvantis;
using orvantis::test::fixturePath;

namespace
{

// Both flags are needed for an interface to count as up; IFF_UP alone is tested as not up.
constexpr unsigned upFlags = IFF_UP | IFF_RUNNING;

// A recorded address list and counters, changed by the test between samples.
class RecordedReader final : public NetworkInterfaceReader
{
public:
    // Nullopt stands for a listing that failed; an empty list is a separate case the collector
    // must handle as well.
    std::optional<std::vector<InterfaceAddressEntry>> entries = std::vector<InterfaceAddressEntry> {};
    std::unordered_map<std::string, LinkByteCounters> counters;
    // The clock moves only when a test advances it, so two samples without an advance share one
    // instant.
    std::uint64_t nanos = 1'000'000'000;

    std::optional<std::vector<InterfaceAddressEntry>> listAddresses() const override { return entries; }
    std::unordered_map<std::string, LinkByteCounters> readCounters() const override { return counters; }
    std::uint64_t monotonicNanos() const override { return nanos; }

    // Adds a link entry and replaces the counters of that name. Clearing the entries leaves the
    // counters in place, so an interface can vanish from the listing while its numbers remain.
    void link(const std::string& name, unsigned flags, std::uint64_t rx, std::uint64_t tx)
    {
        entries->push_back({ name, flags, InterfaceAddressEntry::Kind::link, {} });
        counters[name] = { rx, tx };
    }
    // A colon in the text marks IPv6. Only the address entry is added: an interface given just an
    // address has no link entry and no counters.
    void address(const std::string& name, unsigned flags, const char* text, std::uint32_t scope = 0)
    {
        InterfaceAddressEntry entry { name, flags, InterfaceAddressEntry::Kind::inet, {} };
        if (std::strchr(text, ':') != nullptr) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&entry.address);
            in6->sin6_family = AF_INET6;
            in6->sin6_scope_id = scope;
            inet_pton(AF_INET6, text, &in6->sin6_addr);
            entry.kind = InterfaceAddressEntry::Kind::inet6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&entry.address);
            in->sin_family = AF_INET;
            inet_pton(AF_INET, text, &in->sin_addr);
        }
        entries->push_back(entry);
    }
    // Takes seconds and keeps nanoseconds: 0.5 adds 500,000,000.
    void advance(double seconds) { nanos += static_cast<std::uint64_t>(seconds * 1e9); }
};

// The pointer leads into the snapshot and lasts no longer than it does. With a temporary snapshot,
// use it only within the same expression.
const NetworkInterfaceSnapshot* find(const NetworkSnapshot& snapshot, const std::string& id)
{
    for (const auto& item : snapshot.interfaces) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

std::vector<std::string> ids(const NetworkSnapshot& snapshot)
{
    std::vector<std::string> result;
    for (const auto& item : snapshot.interfaces)
        result.push_back(item.id);
    return result;
}

}

TEST(NetworkMetricsCollector, WhichInterfacesAreListedAndHowTheyAreNamed)
{
    auto reader = std::make_shared<RecordedReader>();
    // Loopback is up, has an address and carries traffic, and still must not be listed.
    reader->link("lo", upFlags, 5000, 5000);
    reader->address("lo", upFlags, "127.0.0.1");
    // gif0 and the three links after it are alike except in name: all down, without address or
    // traffic. gif0 is left out and the others are kept, so the name decides.
    reader->link("gif0", 0, 0, 0);
    reader->link("en5", 0, 0, 0);
    reader->link("utun3", 0, 0, 0);
    reader->link("bridge0", 0, 0, 0);
    reader->link("en0", upFlags, 10, 20);
    reader->address("en0", upFlags, "192.168.1.20");
    // The addresses of en0 are out of order, one comes twice and this one has a scope. They must
    // come out sorted as text, without the repeat and without a scope suffix.
    reader->address("en0", upFlags, "fe80::1c2b:3a4d:5e6f:7081", 2);
    reader->address("en0", upFlags, "192.168.1.20");
    reader->address("en0", upFlags, "10.0.0.2");
    reader->link("eth0", upFlags, 1, 1);
    // Known by its address alone, without a link entry, and expected in the list all the same.
    reader->address("tun0", upFlags, "10.8.0.1");
    reader->link("en1", upFlags, 0, 0);
    NetworkMetricsCollector collector(reader);
    const auto snapshot = collector.sample();

    // en0 and tun0 lead because they are up and have an address. en1 and eth0 are up but have
    // none, so they sort by name among the links that are down.
    EXPECT_EQ(ids(snapshot),
        (std::vector<std::string> { "en0", "tun0", "bridge0", "en1", "en5", "eth0", "utun3" }));
    const auto* en0 = find(snapshot, "en0");
    EXPECT_EQ(en0->displayName, "en0 (Wi-Fi / Primary)");
    EXPECT_EQ(en0->addresses,
        (std::vector<std::string> { "10.0.0.2", "192.168.1.20", "fe80::1c2b:3a4d:5e6f:7081" }));
    EXPECT_TRUE(en0->isUp);
    EXPECT_EQ(en0->totalRxBytes, 10U);
    EXPECT_EQ(en0->totalTxBytes, 20U);
    EXPECT_EQ(find(snapshot, "en5")->displayName, "en5 (Ethernet / USB)");
    EXPECT_FALSE(find(snapshot, "en5")->isUp);
    EXPECT_EQ(find(snapshot, "utun3")->displayName, "utun3 (VPN / Tunnel)");
    EXPECT_EQ(find(snapshot, "bridge0")->displayName, "bridge0 (Bridge)");
    EXPECT_EQ(find(snapshot, "eth0")->displayName, "eth0");
    EXPECT_EQ(snapshot.rxBytesPerSec, 0) << "the first sample only sets the baseline";
}

TEST(NetworkMetricsCollector, OrderPutsActiveInterfacesFirstAndEn0FirstInEachGroup)
{
    auto reader = std::make_shared<RecordedReader>();
    // Has an address but lacks IFF_RUNNING, so en1 overtakes it in spite of the preference for
    // en0.
    reader->link("en0", IFF_UP, 1, 1);
    reader->address("en0", IFF_UP, "192.168.1.2");
    reader->link("en1", upFlags, 1, 1);
    reader->address("en1", upFlags, "192.168.1.3");
    NetworkMetricsCollector downFirst(reader);
    EXPECT_EQ(ids(downFirst.sample()), (std::vector<std::string> { "en1", "en0" })) << "up needs running too";

    // The entries go in with en0 last, so its first place below cannot come from the order of the
    // listing.
    reader->entries->clear();
    for (const char* name : { "utun3", "en1", "en0" }) {
        reader->link(name, upFlags, 1, 1);
        reader->address(name, upFlags, "fd00::1");
    }
    NetworkMetricsCollector allUp(reader);
    EXPECT_EQ(ids(allUp.sample()), (std::vector<std::string> { "en0", "en1", "utun3" }));
}

TEST(NetworkMetricsCollector, RatesTotalsAndSessionSums)
{
    auto reader = std::make_shared<RecordedReader>();
    // Bridges, container links and similar interfaces whose traffic would repeat what others
    // carry. They are listed with rates of their own but kept out of the totals.
    const std::vector<std::string> repeating { "awdl0", "bridge100", "llw0", "docker0", "br-5f2c", "virbr0",
        "veth9a" };
    // Lays the whole listing anew from one pair of numbers. eth1 gets twice the bytes and the
    // repeating names ten times, so counting even one of those would spoil the sums clearly.
    auto lay = [&](std::uint64_t rx, std::uint64_t tx) {
        reader->entries->clear();
        reader->link("en0", upFlags, rx, tx);
        reader->link("eth1", upFlags, rx * 2, tx * 2);
        for (const auto& name : repeating)
            reader->link(name, upFlags, rx * 10, tx * 10);
    };
    NetworkMetricsCollector collector(reader);
    // Just below 2^32 = 4,294,967,296, so the next value crosses that border.
    lay(4'294'967'000, 1000);
    collector.sample();
    reader->advance(2);
    lay(4'294'967'000 + 2'000'000'000ULL, 3000); // past 32 bits: 64-bit counters keep every byte
    const auto snapshot = collector.sample();

    // 2,000,000,000 bytes in 2 seconds.
    EXPECT_DOUBLE_EQ(find(snapshot, "en0")->rxBytesPerSec, 1e9);
    EXPECT_DOUBLE_EQ(find(snapshot, "en0")->txBytesPerSec, 1000);
    EXPECT_DOUBLE_EQ(find(snapshot, "eth1")->rxBytesPerSec, 2e9);
    for (const auto& name : repeating) {
        SCOPED_TRACE(name);
        ASSERT_NE(find(snapshot, name), nullptr);
        EXPECT_GT(find(snapshot, name)->rxBytesPerSec, 0) << "listed with its own rate";
    }
    // Only en0 and eth1 count.
    EXPECT_DOUBLE_EQ(snapshot.rxBytesPerSec, 1e9 + 2e9);
    EXPECT_DOUBLE_EQ(snapshot.txBytesPerSec, 1000 + 2000);
    // Sums hold bytes, not rates: 2e9 from en0 plus 4e9 from eth1, and likewise 2000 + 4000 sent.
    EXPECT_EQ(snapshot.sessionRxBytes, 6'000'000'000ULL);
    EXPECT_EQ(snapshot.sessionTxBytes, 6000U);
}

TEST(NetworkMetricsCollector, CounterGoingBackLosesOnlyThatInterval)
{
    auto reader = std::make_shared<RecordedReader>();
    NetworkMetricsCollector collector(reader);
    reader->link("en0", upFlags, 4'294'000'000, 500);
    collector.sample();
    reader->advance(1);
    reader->entries->clear();
    // Receive falls from 4,294,000,000 to 1000 while send rises by 200. The fall is not taken for
    // a 32-bit wrap, which would have added 968,296 bytes, and it does not cost the send side its
    // 200.
    reader->link("en0", upFlags, 1000, 700);
    auto snapshot = collector.sample();
    EXPECT_EQ(snapshot.interfaces[0].rxBytesPerSec, 0);
    EXPECT_EQ(snapshot.interfaces[0].txBytesPerSec, 200);
    EXPECT_EQ(snapshot.sessionRxBytes, 0U);
    EXPECT_EQ(snapshot.sessionTxBytes, 200U);

    reader->advance(0.5);
    reader->entries->clear();
    // 500 bytes more than the lowered value, in half a second: 1000 per second.
    reader->link("en0", upFlags, 1500, 700);
    snapshot = collector.sample();
    EXPECT_EQ(snapshot.interfaces[0].rxBytesPerSec, 1000) << "measured from the new value";
    EXPECT_EQ(snapshot.sessionRxBytes, 500U);

    // The same monotonic instant again: no interval, no rate, nothing added.
    reader->counters["en0"] = { 9000, 9000 };
    snapshot = collector.sample();
    EXPECT_EQ(snapshot.interfaces[0].rxBytesPerSec, 0);
    EXPECT_EQ(snapshot.sessionRxBytes, 500U);
}

TEST(NetworkMetricsCollector, VanishedInterfacesAndFailedListings)
{
    auto reader = std::make_shared<RecordedReader>();
    NetworkMetricsCollector collector(reader);
    reader->link("en0", upFlags, 100, 100);
    // Its counter of 1000 is the baseline that must be forgotten once eth7 drops out of a good
    // listing.
    reader->link("eth7", upFlags, 1000, 1000);
    collector.sample();

    reader->advance(1);
    reader->entries->clear();
    reader->link("en0", upFlags, 200, 200);
    // This sample also adds en0's first 100 bytes to the session, the sum that has to outlast the
    // failures below.
    EXPECT_EQ(ids(collector.sample()), (std::vector<std::string> { "en0" }));

    // A listing that fails changes nothing: no interfaces, the sums as they were.
    reader->advance(1);
    // A copy of the listing with en0 alone, put back after the failed samples.
    const auto saved = reader->entries;
    reader->entries.reset();
    auto failed = collector.sample();
    EXPECT_TRUE(failed.interfaces.empty());
    EXPECT_EQ(failed.sessionRxBytes, 100U);
    reader->entries = std::vector<InterfaceAddressEntry> {};
    EXPECT_EQ(collector.sample().sessionRxBytes, 100U) << "an empty listing is a failed one";

    // eth7 comes back (a new interface of the same name): it starts from a new baseline.
    reader->advance(1);
    reader->entries = saved;
    // Had the old baseline of 1000 been kept, 4000 bytes would wrongly appear as traffic.
    reader->link("eth7", upFlags, 5000, 5000);
    reader->counters["en0"] = { 400, 400 };
    const auto back = collector.sample();
    EXPECT_EQ(find(back, "eth7")->rxBytesPerSec, 0);
    // The earlier 100 plus 400 - 200 from en0: bytes that passed while the listing failed are
    // caught up, not lost.
    EXPECT_EQ(back.sessionRxBytes, 300U);
    EXPECT_DOUBLE_EQ(find(back, "en0")->rxBytesPerSec, 100)
        << "200 bytes over the 2 s since the last good sample";
}

TEST(NetworkMetricsCollector, ProcNetDevCountersAre64BitAndLocaleFree)
{
    ASSERT_TRUE(orvantis::test::switchToPolishLocale());
    // Reads the tree while the Polish locale is active and keeps the result, so the locale can be
    // put back before anything is compared.
    const auto counters
        = makeLinuxNetworkInterfaceReader(fixturePath("net-dev-64bit-counters"))->readCounters();
    orvantis::test::restoreCLocale();
    EXPECT_EQ(counters.size(), 4U) << "lines that do not parse are passed over";
    // Close to the top of 64 bits and not exact in a double, so parsing through floating point
    // would change it.
    EXPECT_EQ(counters.at("enp3s0").rxBytes, 18446744073709551000ULL);
    EXPECT_EQ(counters.at("enp3s0").txBytes, 5368709120ULL);
    EXPECT_EQ(counters.at("wlp2s0").rxBytes, 4294967296ULL);
    EXPECT_EQ(counters.at("wlp2s0").txBytes, 7U);
    EXPECT_EQ(counters.at("lo").rxBytes, 123456U);
    EXPECT_EQ(counters.at("veth1a2b3c").txBytes, 0U);
    // A tree without counters gives an empty map, not an error.
    EXPECT_TRUE(makeLinuxNetworkInterfaceReader(fixturePath("no-such-tree"))->readCounters().empty());
}

namespace
{

using orvantis::test::runProgram;

// Two network namespaces of this test joined by veth pairs, removed again on every path.
//   A: en9 10.213.9.1  <->  B: eth0 10.213.9.2   (counted)
//   A: veth9 10.213.10.1 <-> B: eth1 10.213.10.2 (listed, not counted)
//   A: en7 <-> A: gif0, both down and unaddressed (en7 listed, gif0 not)
class VethNamespaces
{
public:
    // The process id in the names keeps test programs running at the same time from taking each
    // other's namespaces. The constructor does not throw when a step fails; callers must ask
    // ready() first.
    VethNamespaces()
        : a_("orvsn-a-" + std::to_string(::getpid()))
        , b_("orvsn-b-" + std::to_string(::getpid()))
    {
        // Steps run in order and the first failure skips the rest. A veth pair is made in A with
        // its peer placed directly in B, so it must follow both namespaces, and addresses must
        // follow the links. Each /30 has room for exactly the two ends.
        ready_ = ip({ "netns", "add", a_ }) && ip({ "netns", "add", b_ })
            && ip({ "-n", a_, "link", "add", "en9", "type", "veth", "peer", "name", "eth0", "netns", b_ })
            && ip({ "-n", a_, "link", "add", "veth9", "type", "veth", "peer", "name", "eth1", "netns", b_ })
            && ip({ "-n", a_, "link", "add", "en7", "type", "veth", "peer", "name", "gif0" })
            && ip({ "-n", a_, "addr", "add", "10.213.9.1/30", "dev", "en9" })
            && ip({ "-n", b_, "addr", "add", "10.213.9.2/30", "dev", "eth0" })
            && ip({ "-n", a_, "addr", "add", "10.213.10.1/30", "dev", "veth9" })
            && ip({ "-n", b_, "addr", "add", "10.213.10.2/30", "dev", "eth1" })
            && ip({ "-n", a_, "link", "set", "en9", "up" }) && ip({ "-n", a_, "link", "set", "veth9", "up" })
            && ip({ "-n", b_, "link", "set", "eth0", "up" }) && ip({ "-n", b_, "link", "set", "eth1", "up" });
    }
    // Runs after a partial set-up too, and the result of a delete is ignored, so a namespace that
    // was never made does no harm. Deleting a namespace takes its veth links along.
    ~VethNamespaces()
    {
        ip({ "netns", "del", a_ });
        ip({ "netns", "del", b_ });
    }
    // A copy would delete the same namespaces a second time, while the other object still uses
    // them.
    VethNamespaces(const VethNamespaces&) = delete;
    VethNamespaces& operator=(const VethNamespaces&) = delete;

    bool ready() const { return ready_; }
    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }

    // Byte counters of namespace A as `ip -s -j link` reports them.
    std::map<std::string, LinkByteCounters> countersOfA() const
    {
        std::map<std::string, LinkByteCounters> result;
        // An independent source for comparison: the 64-bit statistics as ip prints them, not the
        // collector's own reader. Missing keys or bad JSON throw and fail the test.
        const auto links = nlohmann::json::parse(runProgram({ "ip", "-n", a_, "-s", "-j", "link" }).output);
        for (const auto& link : links)
            result[link.at("ifname").get<std::string>()]
                = { link.at("stats64").at("rx").at("bytes").get<std::uint64_t>(),
                      link.at("stats64").at("tx").at("bytes").get<std::uint64_t>() };
        return result;
    }

private:
    static bool ip(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "ip");
        return runProgram(std::move(arguments)).exitCode == 0;
    }

    std::string a_;
    std::string b_;
    bool ready_ = false;
};

// Moves the calling thread into a named network namespace for its lifetime.
class InNamespace
{
public:
    // Keeps a descriptor of the thread's present namespace, taken before the move, because that is
    // the way back. It uses thread-self since setns moves just the calling thread; callers check
    // entered().
    explicit InNamespace(const std::string& name)
        : original_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        const int target = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        // The move is tried only when the way back is open. The target's descriptor can be closed
        // straight after, as the thread stays in the namespace without it.
        entered_ = original_ >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            ::close(target);
    }
    ~InNamespace()
    {
        // Goes back only if the move happened, and before the descriptor needed for it is closed.
        if (entered_)
            ::setns(original_, CLONE_NEWNET);
        if (original_ >= 0)
            ::close(original_);
    }
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    bool entered() const { return entered_; }

private:
    int original_ = -1;
    bool entered_ = false;
};

// Sends the bytes from a socket made in namespace B to a listener made in namespace A.
bool push(const VethNamespaces& spaces, const char* listenAddress, std::size_t bytes)
{
    // A socket stays in the namespace it was made in, even when the thread leaves. So only its
    // creation, and for the listener the bind, needs the scopes below; connecting, accepting and
    // sending work from outside.
    int listener = -1;
    int client = -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, listenAddress, &address.sin_addr);
    {
        InNamespace inA(spaces.a());
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is still zero, so the kernel picks one; getsockname below writes it back into
        // the address that the client connects to.
        if (!inA.entered() || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 1) != 0)
            return false;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    {
        InNamespace inB(spaces.b());
        client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!inB.entered())
            return false;
    }
    // Succeeds before accept is called, because the listening socket queues the finished
    // connection.
    if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    const int server = ::accept(listener, nullptr, nullptr);
    // Sends from a second thread: with both ends in one thread, send would block as soon as the
    // socket buffers were full and nobody would be reading.
    std::thread sender([client, bytes] {
        std::vector<char> block(64 * 1024, 'x');
        for (std::size_t sent = 0; sent < bytes;) {
            // The last block is cut to what is left. MSG_NOSIGNAL turns a closed peer into an
            // error return instead of a signal that would end the test program.
            const ssize_t put
                = ::send(client, block.data(), std::min(block.size(), bytes - sent), MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += static_cast<std::size_t>(put);
        }
        ::shutdown(client, SHUT_WR);
    });
    std::size_t received = 0;
    std::vector<char> buffer(64 * 1024);
    // Ends with 0 once the sender has shut down its sending side, or with a negative value on an
    // error; the byte count below tells the two apart.
    for (ssize_t got; (got = ::recv(server, buffer.data(), buffer.size(), 0)) > 0;)
        received += static_cast<std::size_t>(got);
    // The thread still uses the client socket, so it must finish before the descriptors are
    // closed.
    sender.join();
    for (int fd : { server, client, listener })
        ::close(fd);
    return received == bytes;
}

}

TEST(NetworkMetricsCollector, RealVethTrafficMatchesTheKernelsCounters)
{
    VethNamespaces spaces;
    ASSERT_TRUE(spaces.ready()) << "could not lay the test's network namespaces";
    NetworkMetricsCollector collector;
    // Taken before the collector's baseline, as the later reading is taken after its second
    // sample, so the kernel's interval encloses the collector's.
    const auto before = spaces.countersOfA();
    {
        InNamespace inA(spaces.a());
        ASSERT_TRUE(inA.entered());
        // Only sets the baseline; its snapshot is not needed.
        collector.sample();
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(push(spaces, "10.213.9.1", 10'000'000));
    ASSERT_TRUE(push(spaces, "10.213.10.1", 4'000'000));
    // The pause lies inside the measured time. It lowers the rate, but rate times seconds still
    // gives the bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    NetworkSnapshot snapshot;
    {
        InNamespace inA(spaces.a());
        snapshot = collector.sample();
    }
    const auto after = spaces.countersOfA();

    // The data flows from B to A, so en9 mainly receives and sends little more than
    // acknowledgements. Packet headers push the received count above the 10,000,000 bytes of
    // payload.
    const double en9Rx = static_cast<double>(after.at("en9").rxBytes - before.at("en9").rxBytes);
    const double en9Tx = static_cast<double>(after.at("en9").txBytes - before.at("en9").txBytes);
    ASSERT_GT(en9Rx, 10e6);
    // The session must match en9 alone. Adding the 4 MB through veth9 would overshoot by about 40
    // %, far outside the 5 % margin.
    EXPECT_NEAR(static_cast<double>(snapshot.sessionRxBytes), en9Rx, en9Rx * 0.05);
    EXPECT_NEAR(static_cast<double>(snapshot.sessionTxBytes), en9Tx, en9Tx * 0.05);
    EXPECT_NEAR(snapshot.rxBytesPerSec * seconds, en9Rx, en9Rx * 0.05);
    EXPECT_NEAR(snapshot.txBytesPerSec * seconds, en9Tx, en9Tx * 0.05);

    // en9 and veth9 are up with addresses and lead; en7 is down and follows. gif0, its peer in the
    // same namespace, and loopback are absent.
    EXPECT_EQ(ids(snapshot), (std::vector<std::string> { "en9", "veth9", "en7" }));
    const auto* en9 = find(snapshot, "en9");
    ASSERT_NE(en9, nullptr);
    EXPECT_EQ(en9->displayName, "en9 (Ethernet / USB)");
    EXPECT_TRUE(en9->isUp);
    EXPECT_EQ(en9->addresses.front(), "10.213.9.1");
    // Exact, so it relies on en9 being quiet between the sample and the later reading.
    EXPECT_EQ(en9->totalRxBytes, after.at("en9").rxBytes);
    const auto* veth9 = find(snapshot, "veth9");
    ASSERT_NE(veth9, nullptr);
    const double vethRx = static_cast<double>(after.at("veth9").rxBytes - before.at("veth9").rxBytes);
    EXPECT_NEAR(veth9->rxBytesPerSec * seconds, vethRx, vethRx * 0.05)
        << "listed with its own rate, yet not counted";
    const auto* en7 = find(snapshot, "en7");
    ASSERT_NE(en7, nullptr);
    EXPECT_FALSE(en7->isUp);
    EXPECT_TRUE(en7->addresses.empty());
    EXPECT_EQ(en7->rxBytesPerSec, 0);
}

// The listing of links and addresses is kept between samples until the kernel reports a change: a link
// brought up or down, or an address added or removed, shows at the very next sample, and so does a
// move to another namespace.
TEST(NetworkMetricsCollector, LinkAndAddressChangesShowAtTheNextSample)
{
    VethNamespaces spaces;
    ASSERT_TRUE(spaces.ready()) << "could not lay the test's network namespaces";
    // Puts the command and the namespace in front of the arguments, so changes are made from
    // outside without moving this thread.
    const auto ipInA = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), { "ip", "-n", spaces.a() });
        return runProgram(std::move(arguments)).exitCode == 0;
    };
    NetworkMetricsCollector collector;
    // The snapshot is made before the scope ends, so it is taken inside A and returned outside.
    // The same collector serves every call, which puts its kept listing to the test.
    const auto sampleInA = [&] {
        InNamespace inA(spaces.a());
        EXPECT_TRUE(inA.entered());
        return collector.sample();
    };
    // Returns a copy because it is handed temporary snapshots, and a pointer into one would dangle
    // after the call.
    const auto en7 = [](const NetworkSnapshot& snapshot) {
        const auto* item = find(snapshot, "en7");
        return item != nullptr ? std::optional(*item) : std::nullopt;
    };

    ASSERT_TRUE(en7(sampleInA()).has_value());
    EXPECT_FALSE(en7(sampleInA())->isUp) << "a second sample without a change";

    // The address is added before the link comes up, so the first sample that shows en7 up must
    // also show the address.
    ASSERT_TRUE(ipInA({ "addr", "add", "10.213.7.1/30", "dev", "en7" }));
    ASSERT_TRUE(ipInA({ "link", "set", "en7", "up" }));
    ASSERT_TRUE(ipInA({ "link", "set", "gif0", "up" }));
    // The carrier of a veth pair comes up a moment after its second end.
    bool up = false;
    // Up to 50 tries with 20 ms between them, about one second, for the carrier alone.
    for (int attempt = 0; attempt < 50 && !up; ++attempt) {
        const auto item = en7(sampleInA());
        ASSERT_TRUE(item.has_value());
        up = item->isUp;
        if (up) {
            EXPECT_TRUE(std::ranges::find(item->addresses, "10.213.7.1") != item->addresses.end())
                << "the address added shows";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    EXPECT_TRUE(up) << "the link brought up shows";

    ASSERT_TRUE(ipInA({ "addr", "del", "10.213.7.1/30", "dev", "en7" }));
    // No retry from here on: a single sample must reflect the change.
    auto item = en7(sampleInA());
    ASSERT_TRUE(item.has_value());
    EXPECT_TRUE(std::ranges::find(item->addresses, "10.213.7.1") == item->addresses.end())
        << "the removed address is gone at once";
    ASSERT_TRUE(ipInA({ "link", "set", "en7", "down" }));
    item = en7(sampleInA());
    ASSERT_TRUE(item.has_value());
    EXPECT_FALSE(item->isUp) << "the link taken down is down at once";

    // Back in this test's own namespace, the namespace's links are not listed.
    EXPECT_EQ(find(collector.sample(), "en9"), nullptr);
    EXPECT_NE(find(sampleInA(), "en9"), nullptr);
}

TEST(NetworkMetricsCollector, ThisMachineAgreesWithProcNetDev)
{
    // Read before the sample: counters only grow in between, so the listed totals must be at least
    // as large. The 10,000,000 bytes allow for traffic in that short gap.
    const auto counters = makeLinuxNetworkInterfaceReader()->readCounters();
    NetworkMetricsCollector collector;
    const auto snapshot = collector.sample();
    for (const auto& item : snapshot.interfaces) {
        SCOPED_TRACE(item.id);
        ASSERT_TRUE(counters.contains(item.id));
        EXPECT_GE(item.totalRxBytes, counters.at(item.id).rxBytes);
        EXPECT_LE(item.totalRxBytes - counters.at(item.id).rxBytes, 10'000'000U);
    }
    EXPECT_EQ(find(snapshot, "lo"), nullptr);
    // The other direction: an interface with traffic must not be missing from the list, apart from
    // names that start with "lo".
    for (const auto& [name, counter] : counters) {
        if (!name.starts_with("lo") && (counter.rxBytes > 0 || counter.txBytes > 0)) {
            EXPECT_NE(find(snapshot, name), nullptr) << name << " carries traffic";
        }
    }
}
