/*
 * Checks the texts, colours and lists behind the menu bar dashboard, with no widget involved. The
 * strip tests put optional snapshots and history into one set of sources and read the finished
 * strip, so a missing sample is simply a field left empty. The other tests pass plain lists or
 * process entries to the model and compare the port rows, host menu or state button that result.
 * Several tables put values right at a bound, where a changed comparison would show first.
 */
#include "app/Views/MenuBar/MenuBarDashboardModel.hpp"

#include "app/Design/Theme.hpp"

#include <gtest/gtest.h>

namespace orvantis {
namespace {

constexpr std::uint64_t gib = 1ULL << 30;

// Holds what the strip is built from. Left as it is, it stands for the time before the first
// sample: no snapshots, no history, only a memory size of 16 GiB. A test sets just the fields it
// is about.
struct Sources {
    std::optional<CPUSnapshot> cpu;
    std::optional<MemorySnapshot> memory;
    std::optional<NetworkSnapshot> network;
    std::optional<ThermalSnapshot> thermal;
    std::vector<TelemetryHistoryPoint> history;
    std::uint64_t totalMemory = 16 * gib;

    MenuBarDashboardModel::Strip strip(ResolvedLanguage language = ResolvedLanguage::en) const
    {
        // The initializer goes by position, so its order must follow the fields of the model's
        // input.
        return MenuBarDashboardModel::strip({ cpu, memory, network, thermal, history, totalMemory }, language);
    }
};

std::optional<MemorySnapshot> memoryOf(std::uint64_t used, std::uint64_t total)
{
    MemorySnapshot snapshot;
    snapshot.usedBytes = used;
    snapshot.totalBytes = total;
    return snapshot;
}

std::optional<ThermalSnapshot> thermalAt(std::optional<double> celsius)
{
    ThermalSnapshot snapshot;
    snapshot.cpuAverageCelsius = celsius;
    return snapshot;
}

TEST(MenuBarDashboardModel, BeforeTheFirstSampleTheStripReadsZerosInBothLanguages)
{
    const auto en = Sources {}.strip(ResolvedLanguage::en);
    EXPECT_EQ(en.cpuValue, "0.0%");
    EXPECT_EQ(en.memoryValue, "0.0 GB");
    EXPECT_EQ(en.networkText, "↓ 0 B/s · ↑ 0 B/s");
    // Without a temperature the right-hand item is the memory share. It has no decimals, so it
    // reads the same in both languages, while the other values change their decimal sign.
    EXPECT_EQ(en.rightText, "0% RAM");
    EXPECT_FALSE(en.temperatureColor);
    EXPECT_TRUE(en.cpuSeries.empty());
    EXPECT_TRUE(en.memorySeries.empty());
    const auto pl = Sources {}.strip(ResolvedLanguage::pl);
    EXPECT_EQ(pl.cpuValue, "0,0%");
    EXPECT_EQ(pl.memoryValue, "0,0 GB");
    EXPECT_EQ(pl.rightText, "0% RAM");
}

TEST(MenuBarDashboardModel, TheSparklinesTakeTheNewestThirtyPoints)
{
    // Fewer than, exactly and more than the limit of 30. Of 45 points the first 15 are dropped, so
    // the series runs from 15 to 44 and the memory series ends at 22.
    for (const int count : { 10, 30, 45 }) {
        Sources sources;
        for (int i = 0; i < count; ++i) {
            TelemetryHistoryPoint point;
            point.cpuTotal = i;
            point.memoryUsedGB = i * 0.5;
            sources.history.push_back(point);
        }
        const auto strip = sources.strip();
        const std::size_t expected = std::min(count, 30);
        ASSERT_EQ(strip.cpuSeries.size(), expected);
        EXPECT_DOUBLE_EQ(strip.cpuSeries.front(), count - static_cast<double>(expected));
        EXPECT_DOUBLE_EQ(strip.cpuSeries.back(), count - 1);
        EXPECT_DOUBLE_EQ(strip.memorySeries.back(), (count - 1) * 0.5);
    }
}

TEST(MenuBarDashboardModel, TheRightHandItemIsTheTemperatureOrElseTheMemoryPercentage)
{
    struct Case {
        std::optional<ThermalSnapshot> thermal;
        const char* text;
        std::optional<QColor> color;
    };
    // A reading of zero or below counts as no temperature and falls back to the memory share. Each
    // colour starts at its bound: 47.4 is still green, and 48, 65 and 85 already take the next
    // one.
    const Case cases[] = {
        { std::nullopt, "63% RAM", std::nullopt },
        { thermalAt(std::nullopt), "63% RAM", std::nullopt },
        { thermalAt(0), "63% RAM", std::nullopt },
        { thermalAt(-4), "63% RAM", std::nullopt },
        { thermalAt(47.4), "47 °C", Theme::liveGreen() },
        { thermalAt(48), "48 °C", Theme::gpuAccent() },
        { thermalAt(65), "65 °C", Theme::warningAmber() },
        { thermalAt(85), "85 °C", Theme::criticalCoral() },
    };
    for (const Case& item : cases) {
        Sources sources;
        // Integer division cuts 6.3 GiB down by a fraction of a byte, so the share is a hair under
        // 63 % and must be rounded, not cut off, to read 63.
        sources.memory = memoryOf(63 * gib / 10, 10 * gib);
        sources.thermal = item.thermal;
        const auto strip = sources.strip();
        EXPECT_EQ(strip.rightText, QString::fromUtf8(item.text));
        EXPECT_EQ(strip.temperatureColor.has_value(), item.color.has_value());
        // The check above does not stop the test on failure, so both colours must be known to
        // exist before they are read.
        if (item.color && strip.temperatureColor) {
            EXPECT_EQ(strip.temperatureColor->rgb(), item.color->rgb()) << item.text;
        }
    }
}

TEST(MenuBarDashboardModel, AHostReportingNoMemoryScalesToOneGigabyteAndReadsZeroPercent)
{
    Sources sources;
    sources.totalMemory = 0;
    // Both sources of a total are zero. The scale then falls to 1 GB and the share to 0 %, so
    // nothing is divided by zero, while the used size is still shown as it is.
    sources.memory = memoryOf(3 * gib, 0);
    const auto strip = sources.strip();
    EXPECT_DOUBLE_EQ(strip.memoryTotalGB, 1);
    EXPECT_EQ(strip.rightText, "0% RAM");
    EXPECT_EQ(strip.memoryValue, "3.0 GB");
}

TEST(MenuBarDashboardModel, CPUColoursTakeTheHigherBandAtTheirBounds)
{
    const QColor orange = QColor::fromRgbF(0.98f, 0.50f, 0.22f);
    // A bound belongs to the band above it: 34.9 keeps the normal colour and 35 is already amber.
    // Comparing rgb() works on 8 bits per channel, so tiny float differences in the orange do not
    // count.
    const std::pair<double, QColor> cases[] = { { 34.9, Theme::cpuUser() }, { 35, Theme::warningAmber() },
        { 70, orange }, { 90, Theme::criticalCoral() } };
    for (const auto& [load, color] : cases) {
        Sources sources;
        // The optional must hold a snapshot before its load can be set.
        sources.cpu = CPUSnapshot {};
        sources.cpu->totalPercent = load;
        EXPECT_EQ(sources.strip().cpuColor.rgb(), color.rgb()) << load;
    }
}

ListeningPortEntry listener(std::int32_t pid, std::uint16_t port, std::string name)
{
    return ListeningPortEntry(pid, port, true, false, "0.0.0.0", std::move(name), "", false);
}

// Reduces the rows to their port numbers in the order they were returned, so a comparison covers
// both the matches and their order.
std::vector<std::uint16_t> ports(const QString& query, const std::vector<ListeningPortEntry>& all)
{
    std::vector<std::uint16_t> result;
    for (const auto& entry : MenuBarDashboardModel::portRows(query, all))
        result.push_back(entry.port);
    return result;
}

TEST(MenuBarDashboardModel, ThePortSearchTrimsDropsOneColonAndMatchesPortsOrNames)
{
    // Port 1080 matches in two ways, by its number and by the colon in its name. Only the name can
    // match the query ::80, which keeps one colon after the first is dropped.
    const std::vector<ListeningPortEntry> all { listener(10, 22, "sshd"), listener(11, 80, "nginx"),
        listener(12, 443, "nginx"), listener(13, 8080, "python3"), listener(14, 1080, "Proxy:80"),
        listener(15, 5432, "postgres") };
    using P = std::vector<std::uint16_t>;
    struct Case {
        const char* query;
        P expected;
    };
    // A query that is empty after trimming and dropping the colon lists just the first three
    // ports. Otherwise it may match anywhere in the number: 80 finds 80, 8080 and 1080, and 4
    // finds 443 and 5432. Names match whatever their case.
    const Case cases[] = {
        { "", P { 22, 80, 443 } },
        { "  ", P { 22, 80, 443 } },
        { ":", P { 22, 80, 443 } },
        { " :80 ", P { 80, 8080, 1080 } },
        { "::80", P { 1080 } },
        { "NGINX", P { 80, 443 } },
        { "\t4\n", P { 443, 5432 } },
        { "nothing", P {} },
    };
    for (const Case& item : cases)
        EXPECT_EQ(ports(QString::fromUtf8(item.query), all), item.expected) << item.query;
    // Trimming comes first, then one colon goes, so the second colon stays in the search text.
    EXPECT_EQ(MenuBarDashboardModel::searchText(QStringLiteral(" ::80 ")), ":80");
}

TEST(MenuBarDashboardModel, ThePortSearchListsAtMostFourInTheStoresOrderAndFindsUnnamedListenersByPid)
{
    const std::vector<ListeningPortEntry> all { listener(20, 3000, "node"), listener(21, 3001, "node"),
        listener(22, 3002, "node"), listener(23, 3003, "node"), listener(24, 3004, "node"),
        listener(4242, 9000, "PID 4242") };
    // Five ports contain 300, and the fifth, 3004, is left out.
    EXPECT_EQ(ports(QStringLiteral("300"), all), (std::vector<std::uint16_t> { 3000, 3001, 3002, 3003 }));
    // The pid is found through the listener's name, which holds it as text, again whatever the
    // case.
    EXPECT_EQ(ports(QStringLiteral("pid 4242"), all), (std::vector<std::uint16_t> { 9000 }));
}

TEST(MenuBarDashboardModel, TheHostMenuNamesThisComputerAndShowsHostNamesLiterally)
{
    using Kind = MenuBarDashboardModel::HostMenuItem::Kind;
    const auto none = MenuBarDashboardModel::hostMenu({}, ResolvedLanguage::en);
    // With no hosts there is one separator, not two in a row. Each group of hosts brings its own
    // separator, which makes five entries for one host.
    ASSERT_EQ(none.size(), 3U);
    EXPECT_EQ(none[0].kind, Kind::local);
    EXPECT_EQ(none[0].title, "This Computer (Local)");
    EXPECT_EQ(none[1].kind, Kind::separator);
    EXPECT_EQ(none[2].kind, Kind::manage);
    EXPECT_EQ(none[2].title, "Manage SSH Hosts…");

    RemoteHostConfig host;
    host.displayName = "a&b <i>x</i>";
    const auto one = MenuBarDashboardModel::hostMenu({ host }, ResolvedLanguage::pl);
    ASSERT_EQ(one.size(), 5U);
    EXPECT_EQ(one[0].title, "Ten komputer (Lokalnie)");
    EXPECT_EQ(one[1].kind, Kind::separator);
    EXPECT_EQ(one[2].kind, Kind::host);
    // Qt menus read a single & as the mark of a shortcut letter, so it is doubled to show as one.
    // The angle brackets stay as they are.
    EXPECT_EQ(one[2].title, "a&&b <i>x</i>");
    EXPECT_EQ(one[3].kind, Kind::separator);
    EXPECT_EQ(one[4].title, "Zarządzaj hostami SSH…");
}

TEST(MenuBarDashboardModel, TheStateButtonResumesStoppedOrFrozenProcessesAndNeverFreezesProtectedOnes)
{
    using S = MenuBarDashboardModel::StateButton;
    struct Case {
        ProcessStatus status;
        bool frozenByUs;
        bool isProtected;
        S expected;
    };
    // Resuming wins over protection: a stopped or frozen process can be resumed even when it is
    // protected. Protection only takes away the freeze button, which leaves none for a running
    // process.
    const Case cases[] = {
        { ProcessStatus::running, false, false, S::freeze },
        { ProcessStatus::stopped, false, false, S::resume },
        { ProcessStatus::sleeping, true, false, S::resume },
        { ProcessStatus::stopped, false, true, S::resume },
        { ProcessStatus::running, true, true, S::resume },
        { ProcessStatus::running, false, true, S::none },
    };
    for (const Case& item : cases) {
        ProcessEntry entry;
        entry.pid = 321;
        entry.status = item.status;
        // The set holds the pids frozen from here. A sleeping process with its pid in the set gets
        // resume although its status does not say stopped.
        const std::set<std::int32_t> frozen = item.frozenByUs ? std::set<std::int32_t> { 321 } : std::set<std::int32_t> {};
        EXPECT_EQ(MenuBarDashboardModel::stateButton(entry, frozen, item.isProtected), item.expected);
    }
}

}
}
