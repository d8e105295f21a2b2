#include "core/Collectors/NetworkMetricsCollector.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvantis;
using orvantis::test::fixturePath;

namespace {

constexpr unsigned upFlags = IFF_UP | IFF_RUNNING;

// A recorded address list and counters, changed by the test between samples.
class RecordedReader final : public NetworkInterfaceReader {
public:
    std::optional<std::vector<InterfaceAddressEntry>> entries = std::vector<InterfaceAddressEntry> {};
    std::unordered_map<std::string, LinkByteCounters> counters;
    std::uint64_t nanos = 1'000'000'000;

    std::optional<std::vector<InterfaceAddressEntry>> listAddresses() const override { return entries; }
    std::unordered_map<std::string, LinkByteCounters> readCounters() const override { return counters; }
    std::uint64_t monotonicNanos() const override { return nanos; }

    void link(const std::string& name, unsigned flags, std::uint64_t rx, std::uint64_t tx)
    {
        entries->push_back({ name, flags, InterfaceAddressEntry::Kind::link, {} });
        counters[name] = { rx, tx };
    }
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
    void advance(double seconds) { nanos += static_cast<std::uint64_t>(seconds * 1e9); }
};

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
    reader->link("lo", upFlags, 5000, 5000);
    reader->address("lo", upFlags, "127.0.0.1");
    reader->link("gif0", 0, 0, 0);
    reader->link("en5", 0, 0, 0);
    reader->link("utun3", 0, 0, 0);
    reader->link("bridge0", 0, 0, 0);
    reader->link("en0", upFlags, 10, 20);
    reader->address("en0", upFlags, "192.168.1.20");
    reader->address("en0", upFlags, "fe80::1c2b:3a4d:5e6f:7081", 2);
    reader->address("en0", upFlags, "192.168.1.20");
    reader->address("en0", upFlags, "10.0.0.2");
    reader->link("eth0", upFlags, 1, 1);
    reader->address("tun0", upFlags, "10.8.0.1");
    reader->link("en1", upFlags, 0, 0);
    NetworkMetricsCollector collector(reader);
    const auto snapshot = collector.sample();

    EXPECT_EQ(ids(snapshot), (std::vector<std::string> { "en0", "tun0", "bridge0", "en1", "en5", "eth0", "utun3" }));
    const auto* en0 = find(snapshot, "en0");
    EXPECT_EQ(en0->displayName, "en0 (Wi-Fi / Primary)");
    EXPECT_EQ(en0->addresses, (std::vector<std::string> { "10.0.0.2", "192.168.1.20", "fe80::1c2b:3a4d:5e6f:7081" }));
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
    reader->link("en0", IFF_UP, 1, 1);
    reader->address("en0", IFF_UP, "192.168.1.2");
    reader->link("en1", upFlags, 1, 1);
    reader->address("en1", upFlags, "192.168.1.3");
    NetworkMetricsCollector downFirst(reader);
    EXPECT_EQ(ids(downFirst.sample()), (std::vector<std::string> { "en1", "en0" })) << "up needs running too";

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
    const std::vector<std::string> repeating { "awdl0", "bridge100", "llw0", "docker0", "br-5f2c", "virbr0", "veth9a" };
    auto lay = [&](std::uint64_t rx, std::uint64_t tx) {
        reader->entries->clear();
        reader->link("en0", upFlags, rx, tx);
        reader->link("eth1", upFlags, rx * 2, tx * 2);
        for (const auto& name : repeating)
            reader->link(name, upFlags, rx * 10, tx * 10);
    };
    NetworkMetricsCollector collector(reader);
    lay(4'294'967'000, 1000);
    collector.sample();
    reader->advance(2);
    lay(4'294'967'000 + 2'000'000'000ULL, 3000); // past 32 bits: 64-bit counters keep every byte
    const auto snapshot = collector.sample();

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
    reader->link("en0", upFlags, 1000, 700);
    auto snapshot = collector.sample();
    EXPECT_EQ(snapshot.interfaces[0].rxBytesPerSec, 0);
    EXPECT_EQ(snapshot.interfaces[0].txBytesPerSec, 200);
    EXPECT_EQ(snapshot.sessionRxBytes, 0U);
    EXPECT_EQ(snapshot.sessionTxBytes, 200U);

    reader->advance(0.5);
    reader->entries->clear();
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
    reader->link("eth7", upFlags, 1000, 1000);
    collector.sample();

    reader->advance(1);
    reader->entries->clear();
    reader->link("en0", upFlags, 200, 200);
    EXPECT_EQ(ids(collector.sample()), (std::vector<std::string> { "en0" }));

    // A listing that fails changes nothing: no interfaces, the sums as they were.
    reader->advance(1);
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
    reader->link("eth7", upFlags, 5000, 5000);
    reader->counters["en0"] = { 400, 400 };
    const auto back = collector.sample();
    EXPECT_EQ(find(back, "eth7")->rxBytesPerSec, 0);
    EXPECT_EQ(back.sessionRxBytes, 300U);
    EXPECT_DOUBLE_EQ(find(back, "en0")->rxBytesPerSec, 100) << "200 bytes over the 2 s since the last good sample";
}

TEST(NetworkMetricsCollector, ProcNetDevCountersAre64BitAndLocaleFree)
{
    ASSERT_TRUE(orvantis::test::switchToPolishLocale());
    const auto counters = makeLinuxNetworkInterfaceReader(fixturePath("net-dev-64bit-counters"))->readCounters();
    orvantis::test::restoreCLocale();
    EXPECT_EQ(counters.size(), 4U) << "lines that do not parse are passed over";
    EXPECT_EQ(counters.at("enp3s0").rxBytes, 18446744073709551000ULL);
    EXPECT_EQ(counters.at("enp3s0").txBytes, 5368709120ULL);
    EXPECT_EQ(counters.at("wlp2s0").rxBytes, 4294967296ULL);
    EXPECT_EQ(counters.at("wlp2s0").txBytes, 7U);
    EXPECT_EQ(counters.at("lo").rxBytes, 123456U);
    EXPECT_EQ(counters.at("veth1a2b3c").txBytes, 0U);
    EXPECT_TRUE(makeLinuxNetworkInterfaceReader(fixturePath("no-such-tree"))->readCounters().empty());
}
