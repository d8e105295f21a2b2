// The overview page offscreen at 1360 × 860 over a store of 2,000 processes: the refresh and repaint
// of one sample, opening the page, a hover repaint, and the flight card's 24-hour window over a day of
// frames (the switch and the per-second refresh), plus the memory after many samples.
// Run with QT_QPA_PLATFORM=offscreen.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/FlightRecorderCard.hpp"
#include "app/Views/Components/FlightSnapshotPanel.hpp"
#include "app/Views/Components/GlassSegmentedControl.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/Overview/OverviewChartsRow.hpp"
#include "app/Views/Overview/OverviewCoresPreview.hpp"
#include "app/Views/Overview/OverviewHeader.hpp"
#include "app/Views/Overview/OverviewKpiStrip.hpp"
#include "app/Views/Overview/OverviewTopProcesses.hpp"
#include "app/Views/Overview/OverviewView.hpp"
#include "core/Services/FlightRecorderSQLiteStore.hpp"
#include "core/Services/FlightRecorderStore.hpp"

#include "bench/PageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

using namespace orvantis;
using bench::app;
using bench::freshFolder;
using bench::repaint;
using bench::residentKiB;

namespace {

// Makes a store that keeps settings and data in `folder`, which must outlive it. `persistence` is
// true for `DayPage`, whose database is written into the folder beforehand, and false for `Page`,
// which starts without recorded frames.
std::unique_ptr<TelemetryStore> makeStore(const std::filesystem::path& folder, bool persistence)
{
    // The application object has to exist before the widgets that the fixtures build on this
    // store.
    app();
    TelemetryStoreEnvironment environment;
    environment.settings = std::make_shared<QSettings>(QString::fromStdString((folder / "settings.conf").string()),
                                                       QSettings::IniFormat);
    environment.dataFolder = folder;
    environment.flightPersistence = persistence;
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    // Returns constants, so this callback adds no probing of the real machine.
    environment.collectSystemProfile = [] {
        return SystemProfile("bench", "bench", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096, std::nullopt,
                             std::nullopt, std::nullopt);
    };
    HardwareInfo hardware("Bench CPU 16-Core", 16, 16, 32ULL << 30, {}, {}, 0, 0, 0, "x86_64", Instant{});
    auto store = std::make_unique<TelemetryStore>(hardware, std::move(environment));
    store->setLanguageSetting(AppLanguage::english);
    return store;
}

// The normalised figure spreads the raw one over the 16 cores of the bench hardware: 80 raw
// becomes 5.
ProcessEntry process(std::int32_t pid, double cpu, std::uint64_t memory)
{
    ProcessEntry entry;
    entry.pid = pid;
    entry.ppid = 1;
    entry.name = "process-" + std::to_string(pid);
    entry.userName = "user";
    entry.cpuPercentRaw = cpu;
    entry.cpuPercentNormalized = cpu / 16;
    entry.memoryBytes = memory;
    return entry;
}

// One sample's worth of store changes, as the tick publishes them.
void publishSample(TelemetryStore& store, int tick, std::mt19937& random)
{
    // All random values of a sample come from this one range in a fixed order, so the same seed
    // repeats the same samples in the same build.
    std::uniform_real_distribution<double> load(0, 100);
    CPUSnapshot cpu;
    cpu.totalPercent = load(random);
    // User and system are shares of the drawn total and add up to it: 50 splits into 35 and 15.
    cpu.userPercent = cpu.totalPercent * 0.7;
    cpu.systemPercent = cpu.totalPercent * 0.3;
    cpu.loadAverageOne = 1.5;
    // Each core gets its own draws, with user below 70 and system below 30, so their sum stays
    // under 100. The cores are not tied to the total above.
    for (int i = 0; i < 16; ++i)
        cpu.cores.push_back(CoreCPUSample{i, load(random) * 0.7, load(random) * 0.3, 10});
    store.setCurrentCPU(cpu);
    MemorySnapshot memory;
    memory.totalBytes = 32ULL << 30;
    // Moves through 100 steps of one MiB and starts over, so the figure changes from sample to
    // sample without drifting.
    memory.usedBytes = (12ULL << 30) + static_cast<std::uint64_t>(tick % 100) * (1 << 20);
    store.setCurrentMemory(memory);
    DiskIOSnapshot disk;
    disk.readBytesPerSec = load(random) * 1e5;
    store.setCurrentDisk(disk);
    NetworkSnapshot network;
    network.rxBytesPerSec = load(random) * 1e4;
    store.setCurrentNetwork(network);
    // Works on a local vector: one point is added, the oldest goes beyond 60, and the result is
    // set back. The store thus sees one finished change for each sample.
    std::vector<TelemetryHistoryPoint> history = store.history();
    TelemetryHistoryPoint point;
    point.id = tick;
    point.cpuTotal = cpu.totalPercent;
    point.memoryUsedGB = 12;
    history.push_back(point);
    if (history.size() > 60)
        history.erase(history.begin());
    store.setHistory(std::move(history));
    std::vector<std::vector<double>> perCore = store.perCoreHistory();
    // On the first sample this makes 16 empty series; later it changes nothing. The loop below
    // relies on there being 16 series and 16 cores.
    perCore.resize(16);
    for (std::size_t i = 0; i < 16; ++i) {
        // The busy share of the core, from the values just published, so the series and the
        // current snapshot agree.
        perCore[i].push_back(cpu.cores[i].userPercent + cpu.cores[i].systemPercent);
        if (perCore[i].size() > 60)
            perCore[i].erase(perCore[i].begin());
    }
    store.setPerCoreHistory(std::move(perCore));
    std::vector<ProcessEntry> processes;
    processes.reserve(2000);
    // Numbers 2 to 2001 give the 2,000 entries that were reserved and that the process count below
    // states.
    for (int pid = 2; pid < 2002; ++pid)
        processes.push_back(process(pid, load(random), static_cast<std::uint64_t>(load(random) * 1e7)));
    // The first six in number order, unsorted, copied before the full list is moved into the
    // store.
    std::vector<ProcessEntry> top(processes.begin(), processes.begin() + 6);
    store.setProcesses(std::move(processes));
    store.setProcessCount(2000);
    // Varies between 9000 and 9006, so the shown count changes with each tick.
    store.setTotalThreadCount(9000 + tick % 7);
    // Both lists get the same six. This call must leave `top` intact, so only the last use below
    // moves it.
    store.setTopCPUProcesses(top);
    store.setTopMemoryProcesses(std::move(top));
}

// A store with a full history and one shown view of it. `folder` is declared before `store`
// because the store's initialiser reads it, and `random` is ready before the constructor body
// draws from it.
struct Page {
    std::filesystem::path folder = freshFolder("page");
    std::unique_ptr<TelemetryStore> store = makeStore(folder, false);
    std::unique_ptr<OverviewView> view;
    std::mt19937 random{7};

    Page()
    {
        // Sixty samples bring the overall and the per-core histories to their cap, so the page
        // opens at its steady size. Timed loops go on from tick 60.
        for (int i = 0; i < 60; ++i)
            publishSample(*store, i, random);
        view = std::make_unique<OverviewView>(*store);
        view->resize(1094, 800);
        view->show();
        // Handles what showing the view queued, so that the first timed iteration does not pay for
        // it.
        QCoreApplication::processEvents();
    }
    ~Page()
    {
        // The view refers to the store and the store uses the folder, so they are taken down in
        // that order.
        view.reset();
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

void BM_SampleRefresh(benchmark::State& state)
{
    Page page;
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        // Drawing and publishing 2,000 processes is preparation and stays off the clock, along
        // with whatever the setters trigger at once.
        publishSample(*page.store, tick++, page.random);
        state.ResumeTiming();
        page.view->refreshNow();
    }
}
BENCHMARK(BM_SampleRefresh)->Unit(benchmark::kMillisecond);

// Each iteration: a new sample refreshed untimed, then `widget` repainted whole into an image of `size`.
void repaintEverySample(benchmark::State& state, Page& page, QWidget& widget, QSize size)
{
    // Made once, ahead of the loop, so its allocation is not timed. `size` is the caller's choice:
    // the full page uses a fixed one, a region its own.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        publishSample(*page.store, tick++, page.random);
        // The whole page is refreshed even when `widget` is just one region of it, so the region
        // is drawn with current data.
        page.view->refreshNow();
        state.ResumeTiming();
        repaint(widget, image);
    }
}

void BM_VisiblePageRepaint(benchmark::State& state)
{
    Page page;
    repaintEverySample(state, page, *page.view, QSize(1360, 860));
}
BENCHMARK(BM_VisiblePageRepaint)->Unit(benchmark::kMillisecond);

// The same repaint region by region (top to bottom), to see where it goes.
void BM_RegionRepaint(benchmark::State& state)
{
    Page page;
    // The position in this array is the benchmark's argument: 0 is the header, 3 the flight card
    // and 7 the top memory card. The `DenseRange` below includes both ends, so it must follow if
    // the array changes; `at` throws for an index outside it.
    const std::array<QWidget*, 8> regions{page.view->header(), page.view->kpiStrip(), page.view->secondaryKpiStrip(),
                                          page.view->flightRecorderCard(), page.view->chartsRow(),
                                          page.view->coresPreview(), page.view->topCPUCard(), page.view->topMemoryCard()};
    QWidget* region = regions.at(static_cast<std::size_t>(state.range(0)));
    repaintEverySample(state, page, *region, region->size());
}
BENCHMARK(BM_RegionRepaint)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_PageOpen(benchmark::State& state)
{
    Page page;
    for (auto _ : state) {
        // A second view on the store while the fixture's own stays open. It is destroyed at the
        // end of the loop body, so closing is timed too.
        OverviewView view(*page.store);
        view.resize(1094, 800);
        view.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.refreshCount());
    }
}
BENCHMARK(BM_PageOpen)->Unit(benchmark::kMillisecond);

void BM_HoverRepaint(benchmark::State& state)
{
    Page page;
    FlightRecorderCard* card = page.view->flightRecorderCard();
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    // One frame a second over the last quarter hour: the first is stamped 900 seconds before now,
    // the last one second before.
    for (int i = 0; i < 900; ++i) {
        FlightFrame frame;
        frame.timestampMs = nowMs - (900 - i) * 1000;
        frame.hostId = "local";
        frame.cpuTotal = static_cast<float>(i % 100);
        // The leading entry differs from frame to frame, so each new frame under the pointer has
        // another list to show.
        frame.topCPU = {{i, "proc", 1}, {i + 1, "other", 2}};
        page.store->flightRecorder().record(frame);
    }
    // The frames were recorded directly, so the revision is changed by hand after the last of
    // them.
    page.store->setFlightRecorderRevision(1);
    // The card gets its frames later, through the event loop, and `frames()` may be null until
    // then. Each pass is held to 5 ms and the wait has no limit of its own.
    while (!card->frames() || card->frames()->empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // A last pass for the work queued by the frames' arrival, so the plot is settled before its
    // rectangle is read.
    QCoreApplication::processEvents();
    LiveAreaChartView* chart = card->chart();
    const QRectF plot = chart->plotRect();
    // One frame further per move (the list holds 160 of the quarter hour's 900), so every move shows
    // another frame: the handlers and the repaint of what the move changed, as the window system asks
    // for it.
    const double step = plot.width() / 159.0;
    int index = 0;
    for (auto _ : state) {
        // Sweeps over 150 positions and starts again, which keeps the pointer short of the right
        // edge. For a plot 795 wide a step is 5, so index 3 lands at left + 15.5; the half pixel
        // keeps index 0 inside the plot.
        const QPointF at(plot.left() + step * (index++ % 150) + 0.5, plot.center().y());
        // The event wants the position within the hover layer, which starts at the plot's corner,
        // so the corner is taken off. The global position is still mapped from the chart's own
        // coordinates.
        const QPointF local = at - plot.topLeft();
        QMouseEvent move(QEvent::MouseMove, local, chart->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // The hover layer lies on the plot; it reports the index the card shows.
        QCoreApplication::sendEvent(chart->childAt(at.toPoint()), &move);
        // The handlers ran inside `sendEvent`; the repaints they asked for are queued and run
        // here, within the timed part.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMillisecond);

// A day of frames in the store's database; optionally with its window index built.
struct DayPage {
    std::filesystem::path folder = freshFolder("day");
    std::unique_ptr<TelemetryStore> store;
    std::unique_ptr<OverviewView> view;

    explicit DayPage(bool indexReady)
    {
        // Read once, so that the stamps of the whole day and the query below share the same end.
        const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
        {
            // The scope frees the 86,400 frames and ends the database object before the store
            // opens the folder.
            std::vector<FlightFrame> day;
            day.reserve(86'400);
            for (int i = 0; i < 86'400; ++i) {
                FlightFrame frame;
                // Runs from exactly 24 hours before now up to one second before now, in ascending
                // order.
                frame.timestampMs = nowMs - static_cast<std::int64_t>(86'400 - i) * 1000;
                frame.hostId = "local";
                // A wave between 5 and 35 with a turn of roughly 63 minutes, so the day's chart
                // has a shape to draw.
                frame.cpuTotal = static_cast<float>(20 + 15 * std::sin(i / 600.0));
                frame.memUsedMB = 9000;
                frame.topCPU = {{i % 30000, "process-name", 12.5}, {3, "other", 3}};
                day.push_back(frame);
            }
            // The name and folder must be those the store's recorder uses, as the store is given
            // only the folder.
            FlightRecorderSQLiteStore database(folder / "flight_recorder.sqlite");
            database.insertBatch(day);
        }
        store = makeStore(folder, true);
        // When false, the view is built straight after the store, with no wait for the index.
        if (indexReady) {
            // The recorder builds its index on its worker at start; wait for a fast indexed answer.
            for (int attempt = 0; attempt < 600; ++attempt) {
                const auto start = std::chrono::steady_clock::now();
                // The answer is thrown away, since only how long it took matters. After 600 tries
                // above 50 ms the loop gives up and the page is built regardless.
                store->flightRecorder().frames("local", FlightTimeWindow::twentyFourHours, 160, nowMs);
                if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50))
                    break;
            }
        }
        view = std::make_unique<OverviewView>(*store);
        view->resize(1094, 800);
        view->show();
        QCoreApplication::processEvents();
    }
    ~DayPage()
    {
        // The same order as in `Page`: view, store, folder.
        view.reset();
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

// Click "24h" to the drawn chart, and the longest main-thread stall meanwhile (reported as a counter).
void switchTo24h(benchmark::State& state, bool indexReady)
{
    // Built before the loop, so writing the day and opening the page are not in the result.
    DayPage page(indexReady);
    FlightRecorderCard* card = page.view->flightRecorderCard();
    QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
    double longestStallMs = 0;
    for (auto _ : state) {
        // Back to the short window, off the clock, so that each iteration makes a real switch.
        card->selectWindow(FlightTimeWindow::fifteenMinutes);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        card->selectWindow(FlightTimeWindow::twentyFourHours);
        qint64 last = clock.nsecsElapsed();
        // The selection call blocks the main thread too, so its time, counted from the start of
        // the clock, is the first candidate.
        longestStallMs = std::max(longestStallMs, last / 1e6);
        // Runs only while the card has nothing to show. Were the short window's frames still in
        // place after the switch, it would end at once.
        while (!card->frames() || card->frames()->empty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // One pass of the event loop is one possible stall: a mark at 3 ms and a return at 11
            // ms count as 8 ms. The mark then moves on, so passes do not add up.
            const qint64 now = clock.nsecsElapsed();
            longestStallMs = std::max(longestStallMs, (now - last) / 1e6);
            last = now;
        }
        // The paint belongs to the iteration's time but is not entered into the longest stall.
        repaint(*card, image);
        // Seconds on the manual clock, which leaves out the return to the short window.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    // The longest over all iterations, as the variable is declared before the loop.
    state.counters["longest_stall_ms"] = longestStallMs;
}
void BM_Switch24hIndexReady(benchmark::State& state) { switchTo24h(state, true); }
BENCHMARK(BM_Switch24hIndexReady)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
void BM_Switch24hColdIndex(benchmark::State& state) { switchTo24h(state, false); }
// Run once, since only the first switch after the store opens can meet a cold index.
BENCHMARK(BM_Switch24hColdIndex)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The per-second refresh in "24h": the main thread's part (asking) and the worker's read, as p95.
void BM_SecondlyRefresh24h(benchmark::State& state)
{
    DayPage page(true);
    FlightRecorderCard* card = page.view->flightRecorderCard();
    card->selectWindow(FlightTimeWindow::twentyFourHours);
    // The loop below must start from a card that already has its frames, so that it measures a
    // refresh and not a first load.
    while (!card->frames() || card->frames()->empty())
        QCoreApplication::processEvents();
    // Holds the recorder itself, so the read can be timed directly, apart from the card.
    auto recorder = page.store->sharedFlightRecorder();
    std::vector<double> workerMs;
    std::int64_t revision = 1;
    for (auto _ : state) {
        // The only line on the benchmark's clock. The number goes up before use, so the first
        // value set is 2 and each one differs from the last.
        page.store->setFlightRecorderRevision(++revision);
        state.PauseTiming();
        QElapsedTimer worker;
        worker.start();
        // The same kind of read the card asks for, called from this thread under its own timer
        // while the benchmark's clock is paused.
        recorder->frames("local", FlightTimeWindow::twentyFourHours, 160, FlightWindowQuery::systemMilliseconds());
        workerMs.push_back(worker.nsecsElapsed() / 1e6);
        // Lets the card take in its answer off the clock, so it does not pile up into later
        // iterations.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::ranges::sort(workerMs);
    // Needs the sorted order and at least one value. With the 200 iterations set below, the index
    // is 190, the 191st smallest, which leaves nine slower reads above it.
    state.counters["worker_p95_ms"] = workerMs[workerMs.size() * 95 / 100];
}
BENCHMARK(BM_SecondlyRefresh24h)->Iterations(200)->Unit(benchmark::kMillisecond);

// Memory after 3,600 samples against after 300, the page refreshed and painted each time.
void BM_ResidentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        Page page;
        QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
        long after300 = 0;
        // Ticks begin at 0 again after the fixture's 60 samples, whose histories are already at
        // their cap.
        for (int tick = 0; tick < 3600; ++tick) {
            publishSample(*page.store, tick, page.random);
            page.view->refreshNow();
            // Paints on ticks 0, 30 and so on to 3570, 120 times in all; the refresh runs on each
            // tick.
            if (tick % 30 == 0)
                repaint(*page.view, image);
            // Taken at the end of the 300th sample, once ten paints are done, so first-use
            // allocations fall before the baseline.
            if (tick == 299)
                after300 = residentKiB();
        }
        // Signed, so memory given back since the baseline shows as a negative number.
        state.counters["rss_growth_kib"] = static_cast<double>(residentKiB() - after300);
    }
}
BENCHMARK(BM_ResidentGrowth)->Iterations(1)->Unit(benchmark::kSecond);

}
