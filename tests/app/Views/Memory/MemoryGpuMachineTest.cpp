// The memory and GPU pages over the real store and this machine's own backend, checked against the
// system's tools and files read in the same second.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/ChartReadout.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Components/PerformancePageHeader.hpp"
#include "app/Views/GPU/GPUPerformanceView.hpp"
#include "app/Views/GPU/GPUSections.hpp"
#include "app/Views/Memory/MemoryChartCard.hpp"
#include "app/Views/Memory/MemoryCompositionCard.hpp"
#include "app/Views/Memory/MemoryMetricsRow.hpp"
#include "app/Views/Memory/MemoryPerformanceView.hpp"
#include "core/Formatting/Formatters.hpp"
#include "tests/app/State/StoreTestSupport.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/ProgramOutput.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace std::chrono_literals;

namespace orvantis {
namespace {

// Takes the fixture's environment and puts the standard backends, the boot-time clock and the real
// system profile into it. The store is returned without being started, so a test can build its
// page or connect to signals before the first sample.
std::unique_ptr<TelemetryStore> liveStore(test::StoreFixture& fixture, bool recording)
{
    test::widgetApp();
    TelemetryStoreEnvironment environment = fixture.environment(recording);
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    environment.collectSystemProfile = [] { return SystemProfile::collect(); };
    auto store = std::make_unique<TelemetryStore>(HardwareInfo::detect(), std::move(environment));
    // The helpers below read numbers with a full stop, and several texts are compared in English,
    // so the language is fixed here.
    store->setLanguageSetting(AppLanguage::english);
    return store;
}

// Reads /proc/meminfo into bytes by field name. The "kB" there are units of 1024, so "MemTotal:
// 16384 kB" becomes 16777216.
std::map<std::string, std::uint64_t> meminfoBytes()
{
    std::map<std::string, std::uint64_t> fields;
    std::ifstream file("/proc/meminfo");
    std::string line;
    while (std::getline(file, line)) {
        const auto colon = line.find(':');
        // The search starts at the colon, so a digit inside a field's name, as in DirectMap4k, is
        // not taken for its value.
        const auto digits = line.find_first_of("0123456789", colon);
        if (colon == std::string::npos || digits == std::string::npos)
            continue;
        std::uint64_t value = 0;
        std::from_chars(line.data() + digits, line.data() + line.size(), value);
        fields[line.substr(0, colon)] = value * 1024;
    }
    return fields;
}

// Reads the number in front of the first space and ignores the unit: "12.3 GB" gives 12.3, "512
// MB" gives 512, and "42.0%" gives 42 because parsing stops at the percent sign. Callers must know
// which unit to expect. Text that does not start with a number gives 0.
double gigabytesShown(const QString& text)
{
    double value = 0;
    const std::string digits = text.section(' ', 0, 0).toStdString();
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// Reads the leading digits and stops at the first other character, so of several lines of output
// the first one counts. Without leading digits the result is 0.
std::uint64_t number(const std::string& text)
{
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

TEST(MemoryGpuMachineTest, TheGpuPageAgreesWithTheMachine)
{
    test::StoreFixture fixture;
    auto store = liveStore(fixture, false);
    store->start();
    // The page is built once two samples are in the history, with up to a minute allowed for slow
    // machines.
    ASSERT_TRUE(test::waitUntil([&] { return store->history().size() >= 2; }, 60s));
    GPUPerformanceView page(*store);
    page.resize(1094, 800);
    page.show();
    page.refreshNow();
    const PerformancePageHeader::Content& header = page.header()->content();
    std::optional<double> busy;
    std::error_code error;
    // The overloads with an error code are used so that a machine without this directory skips the
    // loop; the others would throw.
    for (std::filesystem::directory_iterator it("/sys/class/drm", error), end; !error && it != end; it.increment(error)) {
        std::ifstream file(it->path() / "device" / "gpu_busy_percent");
        double value = 0;
        // Entries without this file fail to open, the extraction fails, and the value found so far
        // is kept. If several cards report, the last one read counts.
        if (file >> value)
            busy = value;
    }
    const auto smi = test::programOutput({"nvidia-smi", "--query-gpu=utilization.gpu", "--format=csv,noheader,nounits"});
    // An answer from nvidia-smi replaces whatever the loop found.
    if (smi && !smi->empty())
        busy = static_cast<double>(number(*smi));
    if (!busy) {
        // No GPU that reports: nothing invented.
        EXPECT_TRUE(header.line.endsWith(QStringLiteral(" · No GPU telemetry"))) << header.line.toStdString();
        // With no GPU in the profile the whole line is known. Otherwise it starts with text that
        // depends on the machine, and just its ending can be checked.
        if (!store->systemProfile().gpu) {
            EXPECT_EQ(header.line, "No GPU detected · No GPU telemetry");
        }
        EXPECT_EQ(header.figure, "0.0%");
        EXPECT_TRUE(header.badges.empty());
        for (const EngineBarView* bar : page.metricsRow()->engineBars())
            EXPECT_EQ(bar->fraction(), 0);
        EXPECT_EQ(page.metricsRow()->memoryBar()->fraction(), 0);
        EXPECT_EQ(page.metricsRow()->tiles()[2]->value(), "—");
    } else {
        // The helper is used here for a percentage. The load can change between the store's sample
        // and this reading, so ten points either way are allowed: 37 shown against 45 read passes.
        EXPECT_NEAR(gigabytesShown(header.figure), *busy, 10.0) << header.figure.toStdString();
    }
    store->stop();
}

TEST(MemoryGpuMachineTest, TheMemoryFiguresAgreeWithFreeAndMeminfo)
{
    test::StoreFixture fixture;
    auto store = liveStore(fixture, false);
    MemoryPerformanceView page(*store);
    page.resize(1094, 1100);
    page.show();
    std::map<std::string, std::uint64_t> atTick;
    std::string freeAtTick;
    // The system's own figures are read inside the signal, as close as possible to the moment the
    // store took its sample. Reading them later, after the wait, would compare two different
    // moments.
    QObject::connect(store.get(), &TelemetryStore::currentMemoryChanged, &page, [&] {
        atTick = meminfoBytes();
        freeAtTick = test::programOutput({"free", "-b"}).value_or("");
    });
    store->start();
    // A busy machine moves by more than a shown digit now and then: one tick of five must agree.
    std::vector<std::string> misses;
    bool agreed = false;
    for (int tick = 0; tick < 5 && !agreed; ++tick) {
        // Remembers the newest sample, or -1 for an empty history, so the wait below ends with a
        // new tick and not with the one already checked.
        const std::int64_t seen = store->history().empty() ? -1 : store->history().back().id;
        ASSERT_TRUE(test::waitUntil([&] { return !store->history().empty() && store->history().back().id != seen; }, 60s));
        page.refreshNow();
        const MemorySnapshot& memory = *store->currentMemory();
        const std::uint64_t total = atTick["MemTotal"];
        const std::uint64_t available = atTick["MemAvailable"];
        // Skips the four characters of "Mem:"; the first two numbers after it are the total and
        // the used bytes.
        std::istringstream freeLine(freeAtTick.substr(freeAtTick.find("Mem:") + 4));
        std::uint64_t freeTotal = 0;
        std::uint64_t freeUsed = 0;
        freeLine >> freeTotal >> freeUsed;
        // The total does not vary with load, so it must match exactly and gets no second chance on
        // a later tick.
        ASSERT_EQ(memory.totalBytes, total);
        ASSERT_EQ(freeTotal, total);
        const double GiB = 1073741824.0;
        const auto& tiles = page.metricsRow()->tiles();
        // Shmem is taken off because the kernel counts shared memory inside Cached, although it
        // cannot simply be dropped like file cache. Reclaimable slab is added as it can be given
        // back.
        const std::uint64_t cached = atTick["Buffers"] + atTick["Cached"] - atTick["Shmem"] + atTick["SReclaimable"];
        // Each row pairs a figure read from the page with the same figure worked out from the
        // system, both in GiB. Slab is capped at the memory in use: 3 GiB of slab with 2 GiB in
        // use is expected to show as 2.
        const struct {
            const char* what;
            double shown;
            double expected;
        } checks[] = {
            {"In Use", gigabytesShown(tiles[0]->value()), double(total - available) / GiB},
            {"In Use as free shows", gigabytesShown(tiles[0]->value()), double(freeUsed) / GiB},
            {"Available", gigabytesShown(tiles[1]->value()), double(available) / GiB},
            {"Wired", gigabytesShown(tiles[3]->value()), double(std::min(atTick["Slab"], total - available)) / GiB},
            {"Cached", gigabytesShown(tiles[5]->value()), double(cached) / GiB},
            {"Completely Free", gigabytesShown(page.compositionCard()->legend()->texts().back().section(": ", 1)),
             double(atTick["MemFree"]) / GiB},
        };
        std::ostringstream miss;
        agreed = true;
        for (const auto& check : checks) {
            // One step of the last shown digit is allowed. The tiny extra covers binary rounding,
            // since the difference between 5.4 and 5.3 may come out slightly above 0.1.
            if (std::abs(check.shown - check.expected) > 0.1 + 1e-9) {
                agreed = false;
                miss << check.what << " " << check.shown << " vs " << check.expected << "; ";
            }
        }
        const std::uint64_t swapUsed = atTick["SwapTotal"] - atTick["SwapFree"];
        const QString swap = QString::fromStdString(Formatters::bytes(swapUsed, ResolvedLanguage::en)) + QStringLiteral(" / ") +
                             QString::fromStdString(Formatters::bytes(atTick["SwapTotal"], ResolvedLanguage::en));
        // Swap is compared as finished text, built with the same formatter, so here even the last
        // digit has to match.
        if (tiles[6]->value() != swap) {
            agreed = false;
            miss << "Swap " << tiles[6]->value().toStdString() << " vs " << swap.toStdString();
        }
        // Adds one entry per tick, empty if the tick agreed, so a failure prints what was off in
        // each of the five tries.
        misses.push_back(miss.str());
    }
    EXPECT_TRUE(agreed) << ::testing::PrintToString(misses);
    store->stop();
}

// Starts a Python child that holds 512 << 20 bytes, which is 512 MiB. Filling the block with a
// letter writes to its pages, so they count as resident memory. The child sleeps for 600 seconds,
// far longer than any single wait here. The store is created with recording on, which the chart
// part at the end needs.
TEST(MemoryGpuMachineTest, AChildTouchingHalfAGigabyteTopsTheListAndTheRecordedFrame)
{
    test::StoreFixture fixture;
    auto store = liveStore(fixture, true);
    // A program of its own: a fork would also count the test's pages it shares.
    test::ChildProcess hog = test::ChildProcess::spawn(
        {"python3", "-c", "import time\nblock = b'Z' * (512 << 20)\ntime.sleep(600)"});
    store->start();
    MemoryPerformanceView page(*store);
    page.resize(1094, 1100);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // On a quiet machine the child is first; where builds run beside the test, every row above it must
    // be a larger process.
    const auto childRow = [&]() -> MemoryProcessRow* {
        for (MemoryProcessRow* row : page.metricsRow()->rows())
            if (row->pid() == hog.pid())
                return row;
        return nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] {
        page.refreshNow();
        return childRow() != nullptr && gigabytesShown(childRow()->valueText()) >= 500;
    }, 60s));
    const auto rows = page.metricsRow()->rows();
    ASSERT_EQ(rows.size(), 5u);
    MemoryProcessRow* child = childRow();
    // The value is in megabytes here. The margin of 24 leaves room for the interpreter's own
    // memory on top of the 512.
    EXPECT_NEAR(gigabytesShown(child->valueText()), 512, 24) << child->valueText().toStdString();
    const std::vector<ProcessEntry>& top = store->topMemoryProcesses();
    for (std::size_t i = 0; i + 1 < rows.size(); ++i)
        EXPECT_GE(top[i].memoryBytes, top[i + 1].memoryBytes);
    // "pid=" with an empty title suppresses the header line, so the output is nothing but numbers,
    // largest resident size first.
    const auto ps = test::programOutput({"ps", "-eo", "pid=", "--sort=-rss"});
    ASSERT_TRUE(ps);
    std::set<std::int32_t> firstTen;
    std::istringstream listed(*ps);
    // Ten pids are kept for five rows, because processes of similar size can change places between
    // the store's sample and this call.
    for (std::int32_t pid = 0; firstTen.size() < 10 && listed >> pid;)
        firstTen.insert(pid);
    for (const MemoryProcessRow* row : rows)
        EXPECT_TRUE(firstTen.contains(row->pid())) << row->pid() << " " << row->name().toStdString();

    // One click has two effects: it selects the process and moves to the section where processes
    // are listed.
    QTest::mouseClick(child, Qt::LeftButton);
    EXPECT_EQ(store->selectedProcessID(), hog.pid());
    EXPECT_EQ(store->selectedSection(), NavSection::processes);

    MemoryChartCard& card = *page.chartCard();
    // Recorded mode and a few frames take some ticks to build up, so they are waited for before
    // the subtitle and the readout are checked.
    ASSERT_TRUE(test::waitUntil([&] { return card.isRecordedMode() && card.frames()->size() >= 3; }, 60s));
    EXPECT_TRUE(card.subtitle().startsWith(QStringLiteral("Window 1m · ") + QString::number(card.frames()->size()) +
                                           QStringLiteral(" frames")))
        << card.subtitle().toStdString();
    const QRectF plot = card.chart()->plotRect();
    // Hovers one pixel inside the plot's right edge. A point outside the plot might not bring up
    // the readout that the next check needs.
    QTest::mouseMove(card.chart(), QPoint(static_cast<int>(plot.right() - 1), static_cast<int>(plot.center().y())));
    ASSERT_TRUE(card.readout()->showsPill());
    std::set<std::int32_t> chips;
    // The panel hands out its chips as plain buttons, and the cast is unchecked. It relies on
    // every one of them being a FlightProcessChip.
    for (QAbstractButton* chip : card.panel()->chips())
        chips.insert(static_cast<FlightProcessChip*>(chip)->pid);
    EXPECT_TRUE(chips.contains(hog.pid()));
    store->stop();
}

}
}
