#include "OrvantisSockets.h"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using orvantis::test::fixturePath;

namespace
{

using Row = std::tuple<int, std::string, std::string, int, bool>; // pid, protocol, address, port, IPv6

std::vector<Row> list(const std::vector<std::int32_t>& pids, int capacity = 64)
{
    std::vector<OrvantisListeningPort> ports(64);
    const std::int32_t count = orvantis_list_listening_ports_at(fixturePath("ports-recorded-proc").c_str(),
        pids.data(), static_cast<std::int32_t>(pids.size()), ports.data(), capacity);
    std::vector<Row> rows;
    for (std::int32_t i = 0; i < count; ++i)
        rows.emplace_back(
            ports[i].pid, ports[i].isTCP ? "tcp" : "udp", ports[i].address, ports[i].port, ports[i].isIPv6);
    return rows;
}

}

TEST(SocketsBridge, RecordedTablesJoinedToDescriptorsInPidThenDescriptorOrder)
{
    // 1500 has no folder (gone); 0 and -3 are no processes. In 1300, fd 7 binds the same UDP port and
    // address as fd 6, fd 9 has no port; in 1200, fd 4 is a connection, fd 12 a socket in no table,
    // fd 10 sorts after fd 5. Inode 7001 listens but no listed process holds it.
    EXPECT_EQ(list({ 1300, 1200, 1500, 0, -3 }),
        (std::vector<Row> {
            { 1300, "udp", "0.0.0.0", 53, false },
            { 1300, "udp", "127.0.0.1", 53, false },
            { 1300, "udp", "fe80::1", 546, true },
            { 1200, "tcp", "0.0.0.0", 8080, false },
            { 1200, "tcp", "::ffff:127.0.0.1", 9000, true },
            { 1200, "tcp", "::", 8080, true },
        }));
}

TEST(SocketsBridge, CapacityAndArgumentBounds)
{
    EXPECT_EQ(list({ 1300, 1200 }, 4).size(), 4U);
    EXPECT_EQ(list({ 1300, 1200 }, 1).size(), 1U);
    EXPECT_TRUE(list({ 1300 }, 0).empty());
    EXPECT_TRUE(list({}).empty());
    std::int32_t pid = 1300;
    std::vector<OrvantisListeningPort> ports(4);
    EXPECT_EQ(orvantis_list_listening_ports_at(nullptr, &pid, 1, ports.data(), 4), 0);
    EXPECT_EQ(orvantis_list_listening_ports_at(
                  fixturePath("ports-recorded-proc").c_str(), nullptr, 1, ports.data(), 4),
        0);
    EXPECT_EQ(
        orvantis_list_listening_ports_at(fixturePath("ports-recorded-proc").c_str(), &pid, 1, nullptr, 4), 0);
    EXPECT_EQ(
        orvantis_list_listening_ports_at(fixturePath("no-such-tree").c_str(), &pid, 1, ports.data(), 4), 0);
}
