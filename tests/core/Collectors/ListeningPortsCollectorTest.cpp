#include "core/Collectors/ListeningPortsCollector.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvantis;
using orvantis::test::fixturePath;

namespace {

OrvantisListeningPort record(std::int32_t pid, std::uint16_t port, bool isTCP, const char* address, bool isIPv6 = false)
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
    const ProcessByPID owners { { 1, process(1, "nginx") }, { 2, process(2, "Nginx") }, { 3, process(3, "Zeta") },
        { 4, process(4, "alfa") }, { 5, process(5, "Ćma") }, { 6, process(6, "cma") } };
    const std::vector<OrvantisListeningPort> records { record(9, 53, false, "0.0.0.0"), record(1, 80, true, "0.0.0.0"),
        record(2, 80, true, "0.0.0.0"), record(3, 443, true, "::", true), record(4, 443, true, "::", true),
        record(5, 65535, true, "127.0.0.1"), record(6, 65535, true, "127.0.0.1"), record(2, 80, true, "127.0.0.1"),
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
    const ProcessByPID owners { { 7, process(7, "Web (dev) server", "/opt/web app/bin/serve", true) } };
    const std::vector<OrvantisListeningPort> records { record(4242, 8080, true, "::", true),
        record(7, 3000, true, "::ffff:127.0.0.1", true) };
    const auto entries = ListeningPortsCollector::fromRecords(records, owners);
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0], (ListeningPortEntry(7, 3000, true, true, "::ffff:127.0.0.1", "Web (dev) server",
                              "/opt/web app/bin/serve", true)));
    EXPECT_EQ(entries[1].id, "4242-tcp-::-8080");
    EXPECT_EQ(entries[1].processName, "PID 4242");
    EXPECT_EQ(entries[1].bindAddress, "::");
    EXPECT_TRUE(entries[1].executablePath.empty());
    EXPECT_FALSE(entries[1].isGUIApp);
    EXPECT_TRUE(entries[1].isIPv6);
}

TEST(ListeningPortsCollector, RecordedProcTree)
{
    const ProcessByPID owners { { 1200, process(1200, "Web (dev) server") }, { 1300, process(1300, "dnsmasq") },
        { 1500, process(1500, "gone") } };
    EXPECT_EQ(ids(ListeningPortsCollector::collect(owners, fixturePath("ports-recorded-proc"))),
        (std::vector<std::string> { "1200-tcp-0.0.0.0-8080", "1200-tcp-::-8080", "1200-tcp-::ffff:127.0.0.1-9000",
            "1300-udp-0.0.0.0-53", "1300-udp-127.0.0.1-53", "1300-udp-fe80::1-546" }));
    EXPECT_TRUE(ListeningPortsCollector::collect({ { 1500, process(1500, "gone") } }, fixturePath("ports-recorded-proc"))
                    .empty());
    EXPECT_TRUE(ListeningPortsCollector::collect({}, fixturePath("ports-recorded-proc")).empty());
}
