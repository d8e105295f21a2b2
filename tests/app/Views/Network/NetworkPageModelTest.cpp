/*
 * Checks the functions that turn network snapshots, containers and listening ports into the texts,
 * tiles, rows and menus of the network page, without building a widget. Each test passes plain
 * values in and compares the returned text or struct. Where wording depends on the language, the
 * language is an argument, so English and Polish can be checked side by side with no settings to
 * restore. The tests share constants and small helpers but no changing state, so their order does
 * not matter.
 */
#include "app/Views/Network/NetworkPageModel.hpp"

#include "app/Views/Components/LiveDualAreaChartView.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

namespace M = NetworkPageModel;
constexpr auto en = ResolvedLanguage::en;
constexpr auto pl = ResolvedLanguage::pl;

// The id doubles as the display name, and rates and totals keep their defaults, so a test sets
// only what it is about.
NetworkInterfaceSnapshot interface(std::string id, bool up, std::vector<std::string> addresses)
{
    NetworkInterfaceSnapshot made;
    made.id = id;
    made.displayName = id;
    made.isUp = up;
    made.addresses = std::move(addresses);
    return made;
}

TEST(NetworkPageModel, YLabelsOfTheIdleScaleAndAroundOneMegabyte)
{
    // An idle network: the chart's scale with the minimum 1.0 tops at 1.2, five ticks.
    const double top = LiveDualAreaChartView::computedMax({0.01, 0.2}, {0.0}, 1.0);
    // The largest sample, 0.2, lies below the minimum of 1.0, so the minimum sets the scale and
    // comes out as 1.2.
    EXPECT_DOUBLE_EQ(top, 1.2);
    // The ticks fall at 0, 0.3, 0.6, 0.9 and 1.2 MB/s. Values below one megabyte become whole
    // kilobytes: 0.3 * 1024 = 307.2 gives 307, and 0.9 * 1024 = 921.6 rounds up to 922.
    const char* english[] = {"0 KB/s", "307 KB/s", "614 KB/s", "922 KB/s", "1.2 MB/s"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(M::yLabel(top * i / 4, en), english[i]) << i;
    EXPECT_EQ(M::yLabel(top, pl), "1,2 MB/s");
    EXPECT_EQ(M::yLabel(top * 0.25, pl), "307 KB/s");
    // Exactly 1.0 already counts as megabytes; the switch to kilobytes happens below it.
    EXPECT_EQ(M::yLabel(1.0, en), "1.0 MB/s");
    EXPECT_EQ(M::yLabel(1.0, pl), "1,0 MB/s");
    EXPECT_EQ(M::yLabel(0.5, en), "512 KB/s");
}

TEST(NetworkPageModel, ReadoutHasTwoDecimalsInTheLanguage)
{
    TelemetryHistoryPoint point;
    EXPECT_EQ(M::readout(point, en), "↓ 0.00 MB/s · ↑ 0.00 MB/s");
    point.netRxMBps = 1.25;
    point.netTxMBps = 0.08;
    // Unlike the axis labels, the readout stays in megabytes for small rates: 0.08 is not turned
    // into kilobytes.
    EXPECT_EQ(M::readout(point, pl), "↓ 1,25 MB/s · ↑ 0,08 MB/s");
}

TEST(NetworkPageModel, PrimaryInterfaceAndSubtitle)
{
    // A missing snapshot and a snapshot without interfaces both give a null pointer, so callers
    // need one check for the two cases.
    EXPECT_EQ(M::primaryInterface(std::nullopt), nullptr);
    EXPECT_EQ(M::subtitle(std::nullopt, en), "Live network interfaces & socket monitor");
    NetworkSnapshot network;
    EXPECT_EQ(M::primaryInterface(network), nullptr);
    // An interface that is up wins over an earlier one that is down, even though the earlier one
    // has an address. The subtitle then takes the first address in the list, here the IPv6 one.
    network.interfaces = {interface("eth0", false, {"10.0.0.2"}), interface("wlan0", true, {"2001:db8::5", "203.0.113.7"})};
    EXPECT_EQ(M::primaryInterface(network)->id, "wlan0");
    EXPECT_EQ(M::subtitle(network, en), "Primary IP: 2001:db8::5");
    EXPECT_EQ(M::subtitle(network, pl), "Główny adres IP: 2001:db8::5");
    // With nothing up, the first interface is the primary one. The address of eth1 is not borrowed
    // for it, so the subtitle falls back to the general line.
    network.interfaces = {interface("eth0", false, {}), interface("eth1", false, {"192.168.1.20"})};
    EXPECT_EQ(M::primaryInterface(network)->id, "eth0");
    EXPECT_EQ(M::subtitle(network, en), "Live network interfaces & socket monitor");
    // Without a snapshot the tiles show zeros rather than blanks.
    const auto idle = M::downloadTile(std::nullopt, en);
    EXPECT_EQ(idle.value, "0 B/s");
    EXPECT_EQ(idle.total, "Σ 0 B");
    EXPECT_EQ(M::uploadTile(std::nullopt, pl).label, "Wysyłanie");
}

TEST(NetworkPageModel, InterfaceTileTexts)
{
    auto up = interface("eth0", true, {"192.168.1.20", "fe80::1"});
    // Bytes per second are divided by 1024 steps: 1.5 * 1024 * 1024 reads as 1.5 MB/s and 12 *
    // 1024 as 12 KB/s, with a comma for the decimal in Polish.
    up.rxBytesPerSec = 1.5 * 1024 * 1024;
    up.txBytesPerSec = 12 * 1024;
    const auto tile = M::interfaceTile(up, pl);
    EXPECT_EQ(tile.rates, "↓ 1,5 MB/s · ↑ 12 KB/s");
    EXPECT_EQ(tile.addresses, "192.168.1.20 · fe80::1");
    // Only the start is compared, which leaves the format of the amounts out of this test.
    EXPECT_TRUE(tile.totals.startsWith("Łącznie: ↓ "));
    const auto down = M::interfaceTile(interface("eth1", false, {}), en);
    EXPECT_EQ(down.rates, "↓ 0 B/s · ↑ 0 B/s");
    EXPECT_EQ(down.addresses, "No IP address assigned");
    EXPECT_EQ(M::interfacesTitle(0, en), "Network Interfaces (0)");
    EXPECT_EQ(M::interfacesTitle(12, pl), "Interfejsy sieciowe (12)");
}

TEST(NetworkPageModel, ContainerStateAndPublishedPorts)
{
    // The state is compared without regard to case, but as a whole word: "restarting" does not
    // count as running, and neither does an empty state.
    for (const char* running : {"running", "Running", "RUNNING"})
        EXPECT_TRUE(M::isRunning(running)) << running;
    for (const char* other : {"restarting", "paused", "exited", ""})
        EXPECT_FALSE(M::isRunning(other)) << other;
    ContainerInfo container;
    // The container port is fixed at 80 and only the host port varies; nullopt stands for a port
    // that is exposed but not published.
    const auto mapping = [](std::optional<std::int64_t> port) { return ContainerPortMapping{80, port, "tcp", {}}; };
    EXPECT_EQ(M::publishedPorts(container), "");
    container.ports = {mapping(std::nullopt), mapping(8080), mapping(8080), mapping(1), mapping(2), mapping(3), mapping(4)};
    // Of seven mappings the one without a host port is skipped, the repeated 8080 is kept, and the
    // text stops after four entries, so 3 and 4 are left out.
    EXPECT_EQ(M::publishedPorts(container), ":8080 :8080 :1 :2");
    EXPECT_EQ(M::containersTitle(3, en), "Docker / OrbStack / Podman Containers (3)");
    EXPECT_EQ(M::containersTitle(3, pl), "Kontenery Docker / OrbStack / Podman (3)");
}

TEST(NetworkPageModel, ProtocolFilterRawValues)
{
    // The raw value for "all" is the Polish word whatever language is shown. Matching is exact, so
    // another case or a trailing space gives no filter at all.
    EXPECT_EQ(M::portProtocolFilter("Wszystkie"), M::PortProtocolFilter::all);
    EXPECT_EQ(M::portProtocolFilter("TCP"), M::PortProtocolFilter::tcp);
    EXPECT_EQ(M::portProtocolFilter("UDP"), M::PortProtocolFilter::udp);
    for (const char* other : {"All", "tcp", "", "UDP "})
        EXPECT_FALSE(M::portProtocolFilter(other)) << other;
    // The title follows the language while the raw value does not, so a title must not be fed back
    // as a raw value: the English "All" is refused above.
    EXPECT_EQ(M::segmentTitle(M::PortProtocolFilter::all, en), "All");
    EXPECT_EQ(M::segmentTitle(M::PortProtocolFilter::all, pl), "Wszystkie");
}

// Name and port together tell the sample entries apart, and comparing whole vectors also checks
// that the filter keeps the input order.
std::vector<std::string> idsOf(const std::vector<const ListeningPortEntry*>& entries)
{
    std::vector<std::string> ids;
    for (const ListeningPortEntry* entry : entries)
        ids.push_back(entry->processName + ":" + std::to_string(entry->port));
    return ids;
}

TEST(NetworkPageModel, SearchAndFilterCases)
{
    // The digits 3000 are spread over different fields: a whole port, the end of 13000, the start
    // of 30001, the pid 23000 and the address host3000. The case results therefore show which
    // fields a query reaches.
    const std::vector<ListeningPortEntry> ports = {
        {100, 3000, true, false, "127.0.0.1", "node", "/usr/bin/node", false},
        {101, 13000, true, false, "0.0.0.0", "web", "", false},
        {102, 30001, true, false, "*", "api", "", false},
        {23000, 80, true, false, "0.0.0.0", "nginx", "", false},
        {104, 5432, true, true, "::1", "postgres", "", false},
        {105, 53, false, false, "127.0.0.53", "systemd-resolve", "", false},
        {106, 8080, true, false, "host3000", "java", "", false},
    };
    struct Case {
        const char* query;
        M::PortProtocolFilter filter;
        std::vector<std::string> expected;
    };
    // A leading colon does not stop a match on port or pid, so ":3000" still finds port 13000 and
    // pid 23000. The address needs the colon itself, which is why host3000 turns up only for the
    // bare "3000" while "::1" finds postgres. Outer whitespace is dropped, and a blank query keeps
    // everything.
    const Case cases[] = {
        {":3000", M::PortProtocolFilter::all, {"node:3000", "web:13000", "api:30001", "nginx:80"}},
        {"3000", M::PortProtocolFilter::all, {"node:3000", "web:13000", "api:30001", "nginx:80", "java:8080"}},
        {"NODE", M::PortProtocolFilter::all, {"node:3000"}},
        {"  8080 \n", M::PortProtocolFilter::all, {"java:8080"}},
        {"::1", M::PortProtocolFilter::all, {"postgres:5432"}},
        {"127.0.0.1", M::PortProtocolFilter::all, {"node:3000"}},
        {"*", M::PortProtocolFilter::all, {"api:30001"}},
        {"   ", M::PortProtocolFilter::all, {"node:3000", "web:13000", "api:30001", "nginx:80", "postgres:5432",
                                            "systemd-resolve:53", "java:8080"}},
        {"", M::PortProtocolFilter::udp, {"systemd-resolve:53"}},
        {"54", M::PortProtocolFilter::tcp, {"postgres:5432"}},
        {"53", M::PortProtocolFilter::tcp, {}},
        // A query is a plain substring, never a pattern.
        {".*", M::PortProtocolFilter::all, {}},
    };
    // Filter and query must both accept an entry: "53" under TCP finds nothing because the entry
    // on port 53 is UDP.
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(M::filteredPorts(ports, c.filter, c.query)), c.expected) << "'" << c.query << "'";
    EXPECT_EQ(M::portsTitle(0, en), "Open Listening Ports (0)");
    EXPECT_EQ(M::portsTitle(4, pl), "Otwarte porty (Listening Ports · 4)");
}

TEST(NetworkPageModel, LikelyHttpAndContainerBadgeOfARow)
{
    ContainerInfo db;
    db.name = "db";
    struct Case {
        ListeningPortEntry entry;
        bool withContainer;
        bool likelyHttp;
    };
    // A container alone does not make a port likely HTTP: postgres on 5432 and node on 50000 stay
    // false with one. Port 8080 is likely for TCP but not for UDP.
    const Case cases[] = {
        {{1, 5432, true, false, "*", "postgres", "", false}, false, false},
        {{1, 5432, true, false, "*", "postgres", "", false}, true, false},
        {{1, 8080, true, false, "*", "node", "", false}, false, true},
        {{1, 50000, true, false, "*", "node", "", false}, true, false},
        {{1, 8080, false, false, "*", "node", "", false}, false, false},
    };
    for (const Case& c : cases) {
        // The name must be present exactly when a container was handed in, whatever the HTTP guess
        // says.
        const auto row = M::portRow(c.entry, c.withContainer ? std::optional(db) : std::nullopt);
        EXPECT_EQ(row.likelyHttp, c.likelyHttp) << c.entry.processName << " " << c.entry.port;
        EXPECT_EQ(row.containerName.has_value(), c.withContainer);
    }
    const auto row = M::portRow({4182, 3000, true, false, "127.0.0.1", "node", "", false}, std::nullopt);
    EXPECT_EQ(row.port, ":3000");
    EXPECT_EQ(row.protocol, "TCP");
    EXPECT_EQ(row.pid, "4182");
}

TEST(NetworkPageModel, ContextMenuAndConfirmation)
{
    const ListeningPortEntry tcp{4182, 3000, true, false, "127.0.0.1", "node", "", false};
    const ListeningPortEntry udp{77, 53, false, false, "127.0.0.53", "resolver", "", false};
    const auto tcpMenu = M::contextMenu(tcp, en);
    // A fatal check, because the lines below index into the menu and would read past the end of a
    // shorter one.
    ASSERT_EQ(tcpMenu.size(), 5u);
    EXPECT_EQ(tcpMenu[0].title, "Open in Browser");
    EXPECT_EQ(tcpMenu[1].title, "Copy curl -i");
    EXPECT_TRUE(tcpMenu[2].separatorBefore);
    EXPECT_TRUE(tcpMenu[4].destructive);
    // The UDP menu lacks the browser and curl items. The item that follows a separator in the TCP
    // menu is now first, so it must not bring one along.
    const auto udpMenu = M::contextMenu(udp, pl);
    ASSERT_EQ(udpMenu.size(), 3u);
    EXPECT_EQ(udpMenu[0].title, "Otwórz w Procesach");
    EXPECT_FALSE(udpMenu[0].separatorBefore);

    // The flag is the force choice: true gives the SIGKILL wording, false the ordinary one.
    EXPECT_EQ(M::alertTitle(true, en), "Force quit process holding port?");
    EXPECT_EQ(M::alertTitle(false, pl), "Zakończyć proces nasłuchujący na porcie?");
    // The name is passed apart from the entry, so a caller can show a cleaned name while pid,
    // protocol and port still come from the entry.
    EXPECT_EQ(M::alertMessage(tcp, "node", en), "Process node (PID 4182) is listening on TCP port :3000.");
    EXPECT_EQ(M::alertMessage(udp, "resolver", pl), "Proces resolver (PID 77) nasłuchuje na porcie UDP :53.");
    EXPECT_EQ(M::alertConfirm(true, en), "Force Quit (SIGKILL)");
    EXPECT_EQ(M::alertConfirm(false, pl), "Zakończ zadanie");
    EXPECT_EQ(M::browserToolTip(3000, en), "Open http://localhost:3000 in browser");
    EXPECT_EQ(M::curlAccessibleName(3000, pl), "Kopiuj polecenie curl dla portu 3000");
}

TEST(NetworkPageModel, AlertNameShowsControlAndBidiCharactersAsReplacement)
{
    EXPECT_EQ(M::alertProcessName("<img src=x>"), "<img src=x>");
    // The direction override and the newline each become one U+FFFD, so a name cannot reorder or
    // break the message around it. Markup passes through unchanged, as the line above shows.
    EXPECT_EQ(M::alertProcessName("evil\u202E)1 DIP(\nname"), QStringLiteral("evil\uFFFD)1 DIP(\uFFFDname"));
    // The byte 0xff is not valid UTF-8, so it ends up as the replacement character too.
    EXPECT_EQ(M::alertProcessName(std::string("bad\xff", 4)), QStringLiteral("bad\uFFFD"));
    EXPECT_EQ(M::alertProcessName("a\u2066b\u200Fc\td"), QStringLiteral("a\uFFFDb\uFFFDc\uFFFDd"));
}

}
}
