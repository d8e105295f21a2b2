// The overview over the real store and this machine's own backend, checked against /proc and `ps`. The
// key figures are checked against /proc read just before and just after their sample: the true figure
// lies between the two readings, and the shown one there too, widened by its rounding.

#include "app/Design/Theme.hpp"
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/CoreTileGrid.hpp"
#include "app/Views/Components/GlassKPIPill.hpp"
#include "app/Views/Overview/OverviewCoresPreview.hpp"
#include "app/Views/Overview/OverviewKpiStrip.hpp"
#include "app/Views/Overview/OverviewTopProcesses.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "tests/app/State/BracketingBackend.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

struct MachineReading {
    double load[3] = {0, 0, 0};
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
    // Unsigned, so it needs both fields from the same reading with available no larger than total.
    // If MemAvailable was not found it stays 0 and everything counts as used.
    std::uint64_t usedBytes() const { return totalBytes - availableBytes; }
};

// Handed to the bracketing factory, which supplies the before and after readings the first test
// compares with.
MachineReading readMachine()
{
    MachineReading reading;
    std::ifstream loadavg("/proc/loadavg");
    loadavg >> reading.load[0] >> reading.load[1] >> reading.load[2];
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    // Each pass takes a label and its number; the getline at the end drops the rest of the line,
    // unit or not, so the next pass starts on a label. "MemTotal: 1000 kB" becomes 1,024,000
    // bytes.
    while (meminfo >> key >> kib) {
        if (key == "MemTotal:")
            reading.totalBytes = kib * 1024;
        else if (key == "MemAvailable:")
            reading.availableBytes = kib * 1024;
        std::getline(meminfo, unit);
    }
    return reading;
}

// The number a shown text starts with, read with either decimal separator.
double leadingNumber(const QString& text)
{
    // "3,4 GB" becomes "3.4 GB" and gives 3.4, as from_chars stops at the space. Text before the
    // first digit is skipped, a minus sign included, and text without a digit gives −1. A comma
    // that groups thousands would be read as a decimal point.
    std::string plain = text.toStdString();
    std::ranges::replace(plain, ',', '.');
    const std::size_t start = plain.find_first_of("0123456789");
    double value = -1;
    if (start != std::string::npos)
        std::from_chars(plain.data() + start, plain.data() + plain.size(), value);
    return value;
}

struct Range {
    double low = 0;
    double high = 0;
    // `rounding`: half the last shown digit.
    bool holds(double value, double rounding) const
    {
        // Both ends count as inside; 1e-9 absorbs floating-point error. A range of 3.42 to 3.44
        // with rounding 0.05 accepts a shown 3.4, since its low end drops to 3.37.
        return value >= low - rounding - 1e-9 && value <= high + rounding + 1e-9;
    }
    std::string text() const { return std::to_string(low) + "…" + std::to_string(high); }
};

// Memory use and load can fall between the two readings as well as rise, so the ends are put in
// order here.
Range between(double a, double b) { return {std::min(a, b), std::max(a, b)}; }

// A store on this machine's backend with a page over it. The factory is shared so that a test can
// still ask for the readings around a sample after the store has been given it.
struct Live {
    test::StoreFixture fixture;
    std::shared_ptr<test::BracketingFactory<MachineReading>> factory =
        std::make_shared<test::BracketingFactory<MachineReading>>(readMachine);
    std::unique_ptr<TelemetryStore> store;
    std::unique_ptr<OverviewView> page;

    Live()
    {
        store = fixture.makeMachineStore(false, factory);
        page = std::make_unique<OverviewView>(*store);
        page->resize(1094, 1400);
        page->show();
    }
    ~Live()
    {
        // Sampling stops first, then the page goes while the store it refers to is still alive.
        store->stop();
        page.reset();
    }

    // Runs `check` at the end of each of `ticks` samples, the page refreshed from it.
    void atEachTick(int ticks, const std::function<void()>& check)
    {
        int seen = 0;
        const QMetaObject::Connection connection =
            QObject::connect(store.get(), &TelemetryStore::historyChanged, page.get(), [&] {
                // An ASSERT inside `check` returns only from `check`, so its failure is looked up
                // here and in the wait below to end the run early. Samples beyond the wanted
                // number are ignored until the disconnect.
                if (seen >= ticks || ::testing::Test::HasFatalFailure())
                    return;
                ++seen;
                // Refreshed by hand so that `check` compares this sample with what the page shows
                // of it, not with an earlier one.
                page->refreshNow();
                check();
            });
        // Started only after connecting, so the first sample is counted too.
        store->start();
        EXPECT_TRUE(test::waitUntil([&] { return seen >= ticks || ::testing::Test::HasFatalFailure(); }, 90s));
        // The slot holds references to `seen` and `check`, which end with this call. The wait
        // above is an EXPECT, so a timeout still reaches this line.
        QObject::disconnect(connection);
    }
};

TEST(OverviewMachineTest, MemoryAndLoadPillsLieBetweenProcReadingsAroundTheirSample)
{
    Live live;
    int checked = 0;
    live.atEachTick(4, [&] {
        // The CPU sample's timestamp is the key to the pair of readings taken around it.
        const auto bracket = live.factory->bracketFor(live.store->currentCPU()->timestamp);
        ASSERT_TRUE(bracket.has_value());
        const MachineReading& before = bracket->before;
        const MachineReading& after = bracket->after;
        SCOPED_TRACE("sample " + std::to_string(checked + 1));
        constexpr double GiB = 1073741824.0;

        const GlassKPIPill::Content& memory = live.page->kpiStrip()->pill(1)->content();
        const QStringList figures = memory.value.split(QStringLiteral(" / "));
        ASSERT_EQ(figures.size(), 2) << memory.value.toStdString();
        // The collector counts whole pages: a few pages below total − available.
        const double pages = 4.0 * static_cast<double>(sysconf(_SC_PAGESIZE)) / GiB;
        const Range used = between(static_cast<double>(before.usedBytes()) / GiB, static_cast<double>(after.usedBytes()) / GiB);
        // The figure has one decimal, so half its last digit is 0.05. Only the low end is widened
        // by the pages: four of 4,096 bytes are 16 KiB.
        EXPECT_TRUE((Range{used.low - pages, used.high}).holds(leadingNumber(figures[0]), 0.05))
            << memory.value.toStdString() << " not in " << used.text();
        // The total is shown in whole GiB: 15.6 would have to read 16.
        EXPECT_EQ(leadingNumber(figures[1]), std::round(static_cast<double>(before.totalBytes) / GiB));
        // Back to bytes, then as a share of the total: 4 GiB used of 16 gives 25.
        const Range percent{(used.low - pages) * GiB / static_cast<double>(before.totalBytes) * 100,
                            used.high * GiB / static_cast<double>(before.totalBytes) * 100};
        EXPECT_TRUE(percent.holds(leadingNumber(memory.subtitle), 0.05))
            << memory.subtitle.toStdString() << " not in " << percent.text();

        const GlassKPIPill::Content& load = live.page->kpiStrip()->pill(3)->content();
        const QStringList spans = load.subtitle.split(QStringLiteral(" · "));
        ASSERT_EQ(spans.size(), 2) << load.subtitle.toStdString();
        // The cuts skip four and five characters of label, because leadingNumber takes the first
        // digit it meets and would otherwise stop at one in the label.
        const double shown[3] = {leadingNumber(load.value), leadingNumber(spans[0].mid(4)), leadingNumber(spans[1].mid(5))};
        for (int i = 0; i < 3; ++i) {
            const Range range = between(before.load[i], after.load[i]);
            // Two decimals are shown, so half the last digit is 0.005.
            EXPECT_TRUE(range.holds(shown[i], 0.005))
                << i << ": " << load.value.toStdString() << " / " << load.subtitle.toStdString() << " not in " << range.text();
        }
        // Reached only when no ASSERT left the check early, so the count afterwards shows that all
        // four samples were compared to the end.
        ++checked;
    });
    EXPECT_EQ(checked, 4);
}

std::string psField(pid_t pid, const char* field)
{
    // The "=" after the field name suppresses the heading, and the padding is stripped below. A
    // failed `ps` gives an empty string.
    std::string text = test::programOutput({"ps", "-o", std::string(field) + "=", "-p", std::to_string(pid)}).value_or("");
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
}

// Pids above the child in `ps`'s resident-size order, split into clearly larger and about as large.
struct RssRank {
    std::size_t clearlyAbove = 0;
    std::size_t aboutEqual = 0;
};

RssRank rssRank(pid_t child)
{
    std::vector<std::pair<pid_t, std::uint64_t>> listed;
    // Without headings, so the lines can be read straight as pairs of numbers.
    std::istringstream lines(test::programOutput({"ps", "-eo", "pid=,rss=", "--sort=-rss"}).value_or(""));
    pid_t pid = 0;
    std::uint64_t rss = 0;
    while (lines >> pid >> rss)
        listed.emplace_back(pid, rss);
    const auto own = std::ranges::find(listed, child, &std::pair<pid_t, std::uint64_t>::first);
    RssRank rank;
    // A child that `ps` does not list gets 0 and 0, which the caller reads as a claim to the first
    // row.
    if (own == listed.end())
        return rank;
    // A process within 5 % of the child may have crossed it between the sample and `ps`.
    const double margin = static_cast<double>(own->second) * 0.05;
    // For a child of 260,000 the margin is 13,000: 280,000 is clearly above, 270,000 and 250,000
    // are about equal, and 240,000 is not counted.
    for (const auto& [other, size] : listed) {
        if (other == child)
            continue;
        if (static_cast<double>(size) > static_cast<double>(own->second) + margin)
            ++rank.clearlyAbove;
        else if (static_cast<double>(size) >= static_cast<double>(own->second) - margin)
            ++rank.aboutEqual;
    }
    return rank;
}

// Starts one child to fill a core and one to hold 256 MiB, then looks for both on the page. Every
// disagreement in a sample is written to `miss`, and a sample with none settles the test.
TEST(OverviewMachineTest, TilesPerOnlineCoreAPinnedSpinnerAndAResidentChildWhereTheMachineRanksThem)
{
    const int online = std::stoi(test::programOutput({"getconf", "_NPROCESSORS_ONLN"}).value_or("0"));
    ASSERT_GT(online, 0);
    // Takes core ids to run from 0 without gaps, so the last one is the count less one.
    const int pinned = online - 1;
    test::ChildProcess spinner = test::ChildProcess::spawn({ORVANTIS_SPIKE_BURNER});
    cpu_set_t mask;
    CPU_ZERO(&mask);
    CPU_SET(pinned, &mask);
    // Keeps the spinner on one core, so that one known tile has to show the load; unpinned, the
    // scheduler could move it about within a sample.
    ASSERT_EQ(sched_setaffinity(spinner.pid(), sizeof(mask), &mask), 0);
    // A program of its own: a fork would also count the test's pages it shares.
    test::ChildProcess resident = test::ChildProcess::spawn(
        {"python3", "-c", "import time\nblock = b'Z' * (256 << 20)\ntime.sleep(600)"});

    // Declared after the children, so it is destroyed before them and they outlive the sampling.
    Live live;
    // A busy machine moves a figure past another now and then: one sample of eight must agree whole.
    std::vector<std::string> misses;
    bool agreed = false;
    live.atEachTick(8, [&] {
        // Once a sample has agreed the rest are passed over, as are samples that have no CPU
        // ranking yet.
        if (agreed || live.store->topCPUProcesses().empty())
            return;
        std::ostringstream miss;
        const std::vector<CoreTileGrid::Tile>& tiles = live.page->coresPreview()->grid()->tiles();
        if (tiles.size() != static_cast<std::size_t>(online))
            miss << tiles.size() << " tiles; ";
        const auto tile = std::ranges::find(tiles, pinned, &CoreTileGrid::Tile::coreId);
        // The end check comes first, so a missing tile is reported and not read.
        if (tile == tiles.end() || leadingNumber(tile->value) < 90 || tile->color != Theme::criticalCoral())
            miss << "tile " << pinned << " " << (tile == tiles.end() ? "missing" : tile->value.toStdString()) << "; ";

        // First on a quiet machine; on a busy one only other spinners may stand above it.
        const std::vector<OverviewProcessRow*> cpuRows = live.page->topCPUCard()->rows();
        const auto spinnerRow = std::ranges::find(cpuRows, spinner.pid(), &OverviewProcessRow::pid);
        if (spinnerRow == cpuRows.end()) {
            miss << "spinner not listed; ";
        } else {
            const std::vector<ProcessEntry>& top = live.store->topCPUProcesses();
            // With the spinner in row 2, rows 0 and 1 must each belong to a process at 90 % or
            // more. Rows are matched to the store's list by position, and a row beyond that list
            // counts as a miss.
            for (std::size_t above = 0; above < static_cast<std::size_t>(spinnerRow - cpuRows.begin()); ++above)
                if (above >= top.size() || top[above].cpuPercentRaw < 90)
                    miss << (*(cpuRows.begin() + static_cast<std::ptrdiff_t>(above)))->name().toStdString() << " above the spinner; ";
            const std::string user = psField(spinner.pid(), "user");
            const std::string prefix = "PID " + std::to_string(spinner.pid()) + " · ";
            const std::string detail = (*spinnerRow)->detail().toStdString();
            // A detail text without the expected PID prefix leaves this empty, which counts as a
            // miss below.
            const std::string shownUser = detail.starts_with(prefix) ? detail.substr(prefix.size()) : std::string();
            // ps cuts long names to seven characters and a "+".
            if ((*spinnerRow)->name() != "spike-burner" || shownUser.empty() || shownUser.substr(0, 7) != user.substr(0, 7))
                miss << "spinner row " << (*spinnerRow)->name().toStdString() << " " << detail << " vs ps user " << user << "; ";
        }

        const std::vector<OverviewProcessRow*> memoryRows = live.page->topMemoryCard()->rows();
        const auto residentRow = std::ranges::find(memoryRows, resident.pid(), &OverviewProcessRow::pid);
        const RssRank rank = rssRank(resident.pid());
        // With two processes clearly above and one about equal, the child may stand in row 2 or 3.
        // If it is not listed, the index equals the row count and the end check in the condition
        // reports it.
        if (rank.clearlyAbove < memoryRows.size()) {
            const auto index = static_cast<std::size_t>(residentRow - memoryRows.begin());
            if (residentRow == memoryRows.end() || index < rank.clearlyAbove || index > rank.clearlyAbove + rank.aboutEqual)
                miss << "resident child at row " << index << ", ps ranks " << rank.clearlyAbove << "+" << rank.aboutEqual << "; ";
        } else if (residentRow != memoryRows.end() && rank.aboutEqual == 0) {
            // Enough larger processes fill the whole card, so the child belongs on it only if one
            // of about its size could have changed places with it.
            miss << "resident child listed, ps ranks it " << rank.clearlyAbove << "; ";
        }
        agreed = miss.str().empty();
        // Kept for every sample, so a failure prints what was wrong each time; the entries after
        // an agreeing sample are not added.
        misses.push_back(miss.str());
    });
    EXPECT_TRUE(agreed) << ::testing::PrintToString(misses);
}

}
}
