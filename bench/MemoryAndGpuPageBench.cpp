// The memory and GPU pages offscreen at 1360 × 860 over a store of 2,000 processes: the refresh and
// repaint of one sample, opening each page, a hover repaint of the memory chart, the memory chart's
// 24-hour window over a day of frames (longest main-thread stall), and the memory after many samples.
// Run with QT_QPA_PLATFORM=offscreen.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Components/LiveAreaChartView.hpp"
#include "app/Views/GPU/GPUPerformanceView.hpp"
#include "app/Views/GPU/GPUSections.hpp"
#include "app/Views/Memory/MemoryChartCard.hpp"
#include "app/Views/Memory/MemoryPerformanceView.hpp"
#include "core/Services/FlightRecorderSQLiteStore.hpp"
#include "core/Services/FlightRecorderStore.hpp"

#include "bench/PageBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <time.h>
#include <unistd.h>

using namespace orvantis;
using bench::app;
using bench::freshFolder;
using bench::repaint;
using bench::residentKiB;

namespace {

constexpr std::uint64_t GiB = 1ULL << 30;

// Returns the CPU time the calling thread has used, in milliseconds, so time spent blocked or
// waiting for a core does not count. Two seconds and 500,000,000 nanoseconds give 2500. A
// difference means something only when both readings come from the same thread.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Builds a store whose settings file and data both live in `folder`. The caller owns both and must
// destroy the store before it removes the folder. `persistence` is false for the page fixture and
// true for the 24-hour benchmark, which fills a database in that folder first.
std::unique_ptr<TelemetryStore> makeStore(const std::filesystem::path& folder, bool persistence)
{
    // The application object is made before the store and, later, the widgets, which need one to
    // exist.
    app();
    TelemetryStoreEnvironment environment;
    environment.settings = std::make_shared<QSettings>(QString::fromStdString((folder / "settings.conf").string()),
                                                       QSettings::IniFormat);
    environment.dataFolder = folder;
    environment.flightPersistence = persistence;
    environment.backends = standardTelemetryBackendFactory();
    environment.clock = bootTimeSessionClock();
    // The system profile is a set of constants, so this callback does no probing of the real
    // machine.
    environment.collectSystemProfile = [] {
        return SystemProfile("bench", "bench", std::nullopt, std::nullopt, "Debian 12", "", "6.1", 4096,
                             GPUInfo("AMD Radeon GPU", std::nullopt, false, 0, false), std::nullopt, std::nullopt);
    };
    HardwareInfo hardware("Bench CPU 16-Core", 16, 16, 32 * GiB, {}, {}, 0, 0, 0, "x86_64", Instant{});
    auto store = std::make_unique<TelemetryStore>(hardware, std::move(environment));
    store->setLanguageSetting(AppLanguage::english);
    return store;
}

// One sample's worth of the store changes these pages hear, as the tick publishes them.
void publishSample(TelemetryStore& store, int tick, std::mt19937& random)
{
    // One distribution serves the whole sample. The draws come in a fixed order (GPU load, tiler
    // load, then one per process), so adding a draw shifts the values of those after it.
    std::uniform_real_distribution<double> load(0, 100);
    MemorySnapshot memory;
    memory.totalBytes = 32 * GiB;
    // Cycles through 100 values one MiB apart: tick 0 gives 12 GiB, tick 99 gives 12 GiB + 99 MiB
    // and tick 100 is back at 12 GiB. Consecutive samples therefore differ, yet the level does not
    // drift over long runs.
    memory.usedBytes = 12 * GiB + static_cast<std::uint64_t>(tick % 100) * (1 << 20);
    // Derived from the used figure, so the two add up to the total at each tick.
    memory.availableBytes = memory.totalBytes - memory.usedBytes;
    memory.appMemoryBytes = 8 * GiB;
    memory.wiredBytes = 2 * GiB;
    memory.compressedBytes = GiB / 2;
    memory.cachedFilesBytes = 6 * GiB;
    memory.freeBytes = 10 * GiB;
    memory.pageinsDelta = static_cast<std::uint64_t>(tick % 13);
    store.setCurrentMemory(memory);
    GPUSnapshot gpu;
    gpu.modelName = "AMD Radeon GPU";
    gpu.deviceUtilizationPercent = load(random);
    gpu.rendererUtilizationPercent = gpu.deviceUtilizationPercent;
    gpu.tilerUtilizationPercent = load(random);
    gpu.inUseMemoryBytes = GiB;
    gpu.allocatedMemoryBytes = GiB;
    gpu.recommendedMaxMemoryBytes = 8 * GiB;
    store.setCurrentGPU(gpu);
    ThermalSnapshot thermal;
    thermal.gpuAverageCelsius = 40 + tick % 20;
    store.setCurrentThermal(thermal);
    // The history is taken into a local vector, extended, trimmed from the front and set back.
    // From the 60th sample on it holds 60 points, so later samples cost the same however long the
    // run.
    std::vector<TelemetryHistoryPoint> history = store.history();
    TelemetryHistoryPoint point;
    point.id = tick;
    // The same cycle as `usedBytes`, in GiB: tick 50 gives 12 + 50/1024, about 12.05, which the
    // next line turns into about 37.7 percent of 32.
    point.memoryUsedGB = 12 + (tick % 100) / 1024.0;
    point.memoryUsedPercent = point.memoryUsedGB / 32 * 100;
    point.memoryAppGB = 8;
    point.memoryWiredGB = 2;
    point.memoryCompressedGB = 0.5;
    point.gpuUtilization = gpu.deviceUtilizationPercent;
    history.push_back(point);
    if (history.size() > 60)
        history.erase(history.begin());
    store.setHistory(std::move(history));
    std::vector<ProcessEntry> processes;
    processes.reserve(2000);
    // Process numbers 2 to 2001 make exactly the 2,000 entries reserved above. The parent, 1, is
    // not itself in the list.
    for (int pid = 2; pid < 2002; ++pid) {
        ProcessEntry entry;
        entry.pid = pid;
        entry.ppid = 1;
        entry.name = "process-" + std::to_string(pid);
        // A draw below 100 times ten million keeps each entry under a billion bytes.
        entry.memoryBytes = static_cast<std::uint64_t>(load(random) * 1e7);
        processes.push_back(std::move(entry));
    }
    // The first six in process number order, not sorted by memory. They are copied here because
    // the next line moves `processes` away.
    std::vector<ProcessEntry> top(processes.begin(), processes.begin() + 6);
    store.setProcesses(std::move(processes));
    store.setTopMemoryProcesses(std::move(top));
}

// A store and one shown view of it, set up before timing starts. Members are initialised in
// declaration order, so `folder` must stay ahead of `store`, whose initialiser reads it. The fixed
// seed repeats the same sequence of samples in each run of the same build.
template <typename View>
struct Page {
    std::filesystem::path folder = freshFolder("memory-gpu-page");
    std::unique_ptr<TelemetryStore> store = makeStore(folder, false);
    std::unique_ptr<View> view;
    std::mt19937 random{7};

    Page()
    {
        // Sixty samples fill the history to its cap before the view exists, so the page opens on
        // full charts. The timed loops go on from tick 60.
        for (int i = 0; i < 60; ++i)
            publishSample(*store, i, random);
        view = std::make_unique<View>(*store);
        view->resize(1094, 800);
        view->show();
        // Runs the events that showing the view queued, so they do not fall into the first timed
        // iteration.
        QCoreApplication::processEvents();
    }
    ~Page()
    {
        // The view works on a reference to the store, so it goes first. The folder is deleted once
        // the store that uses it is gone.
        view.reset();
        store.reset();
        std::filesystem::remove_all(folder);
    }
};

// Times the refresh without painting. Each iteration publishes a new sample off the clock, so
// `refreshNow` has changed data to show, and whatever the store's setters trigger directly stays
// out of the figure.
template <typename View>
void sampleRefresh(benchmark::State& state)
{
    Page<View> page;
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        publishSample(*page.store, tick++, page.random);
        state.ResumeTiming();
        page.view->refreshNow();
        // Relayouts the refresh asked for are part of its cost.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}
void BM_MemorySampleRefresh(benchmark::State& state) { sampleRefresh<MemoryPerformanceView>(state); }
BENCHMARK(BM_MemorySampleRefresh)->Unit(benchmark::kMillisecond);
void BM_GpuSampleRefresh(benchmark::State& state) { sampleRefresh<GPUPerformanceView>(state); }
BENCHMARK(BM_GpuSampleRefresh)->Unit(benchmark::kMillisecond);

// The counterpart of `sampleRefresh`: publishing and refreshing are off the clock and only the
// drawing into the image is timed.
template <typename View>
void visibleRepaint(benchmark::State& state)
{
    Page<View> page;
    // Allocated once for all iterations, so the allocation is not measured. It is larger than the
    // 1094 × 800 view, which therefore fits whole.
    QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
    int tick = 60;
    for (auto _ : state) {
        state.PauseTiming();
        publishSample(*page.store, tick++, page.random);
        page.view->refreshNow();
        state.ResumeTiming();
        repaint(*page.view, image);
    }
}
void BM_MemoryVisibleRepaint(benchmark::State& state) { visibleRepaint<MemoryPerformanceView>(state); }
BENCHMARK(BM_MemoryVisibleRepaint)->Unit(benchmark::kMillisecond);
void BM_GpuVisibleRepaint(benchmark::State& state) { visibleRepaint<GPUPerformanceView>(state); }
BENCHMARK(BM_GpuVisibleRepaint)->Unit(benchmark::kMillisecond);

// Times a view's construction, layout and first events. The fixture's own view stays open on the
// same store meanwhile, and the new view's destruction at the end of the loop body is timed too.
template <typename View>
void pageOpen(benchmark::State& state)
{
    Page<View> page;
    for (auto _ : state) {
        View view(*page.store);
        view.resize(1094, 800);
        view.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(view.refreshCount());
    }
}
void BM_MemoryPageOpen(benchmark::State& state) { pageOpen<MemoryPerformanceView>(state); }
BENCHMARK(BM_MemoryPageOpen)->Unit(benchmark::kMillisecond);
void BM_GpuPageOpen(benchmark::State& state) { pageOpen<GPUPerformanceView>(state); }
BENCHMARK(BM_GpuPageOpen)->Unit(benchmark::kMillisecond);

// A minute of frames recorded and read back by the memory chart.
MemoryChartCard* recordMinute(Page<MemoryPerformanceView>& page)
{
    // The card is reached through the page's view, so the returned pointer is good only while
    // `page` and its view live.
    MemoryChartCard* card = page.view->chartCard();
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    for (int i = 0; i < 60; ++i) {
        FlightFrame frame;
        // One frame a second in ascending order: frame 0 is stamped 60 seconds before now and
        // frame 59 one second before, so no stamp lies in the future.
        frame.timestampMs = nowMs - (60 - i) * 1000;
        frame.hostId = "local";
        frame.memUsedMB = static_cast<float>(12000 + i * 10);
        // The leading entry changes with `i`, so neighbouring frames carry different lists.
        frame.topMemory = {{i, "proc", 500}, {i + 1, "other", 300}};
        page.store->flightRecorder().record(frame);
    }
    // The frames went straight into the recorder, so the revision is set by hand, once all 60 are
    // in.
    page.store->setFlightRecorderRevision(1);
    // The card's frames may be null or empty until the read is back. Events must keep running
    // meanwhile, at most 5 ms a pass, and the wait has no time limit.
    while (!card->frames() || card->frames()->empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more pass for what the arrival of the frames queued, before the caller starts its clock.
    QCoreApplication::processEvents();
    return card;
}

// The pointer onto the chart's step-th point (one point further each step), through its hover layer.
void hoverPoint(LiveAreaChartView& chart, std::size_t step)
{
    // The chart must already hold at least two values: the count is a divisor in the modulo below
    // and the count less one in the share.
    const QRectF plot = chart.plotRect();
    const std::size_t count = chart.values().size();
    // Runs from 0 to 1 across the points and wraps. With 60 values, step 59 gives 59/59 = 1 and
    // step 60 starts again at 0.
    const double share = static_cast<double>(step % count) / static_cast<double>(count - 1);
    // Keeps the pointer inside the plot at both ends: for a plot 503 wide, x runs from left + 1 to
    // left + 501.
    const QPointF at(plot.left() + 1 + share * (plot.width() - 3), plot.center().y());
    // The event has to go to the child under the pointer, since `sendEvent` does no hit testing.
    // The point must lie on a child, as the result is used at once.
    QWidget* layer = chart.childAt(at.toPoint());
    const QPointF local = layer->mapFrom(&chart, at);
    QMouseEvent move(QEvent::MouseMove, local, layer->mapToGlobal(local), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &move);
}

// Hovering the memory chart: the event, then the window's repaint of what it changed (readout, panel,
// chart), as the shown page does it.
void BM_MemoryHoverRepaint(benchmark::State& state)
{
    Page<MemoryPerformanceView> page;
    MemoryChartCard* card = recordMinute(page);
    std::size_t step = 0;
    for (auto _ : state) {
        hoverPoint(*card->chart(), step++);
        // `sendEvent` returns after the handlers have run, but the repaints they ask for are
        // queued. This pass brings them into the timed part.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MemoryHoverRepaint)->Unit(benchmark::kMillisecond);

// The same moves with the whole card painted each time: an upper bound that ignores what changed.
void BM_MemoryHoverCardRender(benchmark::State& state)
{
    Page<MemoryPerformanceView> page;
    MemoryChartCard* card = recordMinute(page);
    // Sized after the minute of frames has been shown, so the image fits the card as it is then
    // laid out.
    QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
    std::size_t step = 0;
    for (auto _ : state) {
        hoverPoint(*card->chart(), step++);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        repaint(*card, image);
    }
}
BENCHMARK(BM_MemoryHoverCardRender)->Unit(benchmark::kMillisecond);

// Hovering the GPU load chart over the live history: the event and the window's repaint.
void BM_GpuHoverRepaint(benchmark::State& state)
{
    Page<GPUPerformanceView> page;
    // This chart draws the history that the fixture's 60 samples filled, so there are no frames to
    // record or wait for.
    LiveAreaChartView* chart = page.view->utilizationCard()->chart();
    std::size_t step = 0;
    for (auto _ : state) {
        hoverPoint(*chart, step++);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_GpuHoverRepaint)->Unit(benchmark::kMillisecond);

// Click "24h" over a day of frames in the database to the drawn chart; the longest main-thread stall
// meanwhile is the counter.
void BM_MemorySwitch24h(benchmark::State& state)
{
    const std::filesystem::path folder = freshFolder("memory-day");
    const std::int64_t nowMs = FlightWindowQuery::systemMilliseconds();
    {
        // The inner scope ends the vector and the database object before the store opens the same
        // folder, so the file has one user at a time.
        std::vector<FlightFrame> day;
        day.reserve(86'400);
        for (int i = 0; i < 86'400; ++i) {
            FlightFrame frame;
            // Frame 0 lies exactly 24 hours before `nowMs` and the last one second before it.
            frame.timestampMs = nowMs - static_cast<std::int64_t>(86'400 - i) * 1000;
            frame.hostId = "local";
            // A slow wave between 9000 and 15000, one turn in about 3,770 frames or 63 minutes, so
            // the day's chart has some 23 swings.
            frame.memUsedMB = static_cast<float>(12000 + 3000 * std::sin(i / 600.0));
            frame.topMemory = {{i % 30000, "process-name", 1200}, {3, "other", 300}};
            day.push_back(frame);
        }
        FlightRecorderSQLiteStore database(folder / "flight_recorder.sqlite");
        database.insertBatch(day);
    }
    auto store = makeStore(folder, true);
    // Repeats the 24-hour query until one answer takes under 50 ms. The result is dropped, as only
    // the time matters. After 600 slow tries the benchmark goes on anyway.
    for (int attempt = 0; attempt < 600; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        store->flightRecorder().frames("local", FlightTimeWindow::twentyFourHours, 160, nowMs);
        if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(50))
            break;
    }
    {
        // The view has its own scope so that it is gone before `store.reset()` below.
        MemoryPerformanceView view(*store);
        view.resize(1094, 800);
        view.show();
        QCoreApplication::processEvents();
        MemoryChartCard* card = view.chartCard();
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        double longestStallMs = 0;
        // The same gaps in the main thread's own CPU time: what the page costs, whatever else runs.
        double longestStallCpuMs = 0;
        for (auto _ : state) {
            // Going back to the short window first makes the timed selection a real change in each
            // iteration. It happens before the clock starts.
            card->selectWindow(FlightTimeWindow::fifteenMinutes);
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            clock.start();
            const double cpuStart = threadCpuMs();
            card->selectWindow(FlightTimeWindow::twentyFourHours);
            // The time when the selection returned is the first mark, from which the first gap is
            // measured.
            qint64 last = clock.nsecsElapsed();
            double lastCpu = threadCpuMs();
            // Takes the time since the previous mark, keeps it if it is the longest so far, and
            // moves the mark. A mark at 2.0 ms and a call at 9.5 ms give a stall of 7.5 ms. Wall
            // and CPU maxima are kept apart and may come from different gaps.
            const auto gap = [&] {
                const qint64 now = clock.nsecsElapsed();
                const double nowCpu = threadCpuMs();
                longestStallMs = std::max(longestStallMs, (now - last) / 1e6);
                longestStallCpuMs = std::max(longestStallCpuMs, nowCpu - lastCpu);
                last = now;
                lastCpu = nowCpu;
            };
            // The selection call itself blocks the main thread, so it counts as the first
            // candidate.
            longestStallMs = std::max(longestStallMs, last / 1e6);
            longestStallCpuMs = std::max(longestStallCpuMs, lastCpu - cpuStart);
            while (!card->frames() || card->frames()->empty()) {
                // Without a time limit or a wait flag, a pass handles what is pending and returns,
                // so each gap covers one pass.
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                gap();
            }
            repaint(*card, image);
            // The final paint counts as a stall as well.
            gap();
            // Reported in seconds, from just before the 24-hour selection to the end of the paint.
            // With manual time this figure replaces the library's own clock.
            state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        }
        // Both maxima are declared outside the loop, so they cover all five iterations.
        state.counters["longest_stall_cpu_ms"] = longestStallCpuMs;
        state.counters["longest_stall_ms"] = longestStallMs;
    }
    store.reset();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MemorySwitch24h)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Memory after 3,600 samples against after 300, both pages refreshed and painted.
void BM_ResidentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        Page<MemoryPerformanceView> page;
        // Shares the page's store and is declared after `page`, so it is destroyed before the
        // store.
        GPUPerformanceView gpu(*page.store);
        gpu.resize(1094, 800);
        gpu.show();
        QImage image(QSize(1360, 860), QImage::Format_ARGB32_Premultiplied);
        long after300 = 0;
        // Ticks start again at 0 on top of the fixture's 60 samples. The history is at its cap
        // from the start, so its length adds nothing to the growth.
        for (int tick = 0; tick < 3600; ++tick) {
            publishSample(*page.store, tick, page.random);
            page.view->refreshNow();
            gpu.refreshNow();
            // Painting on every 30th tick gives 120 paints of each page.
            if (tick % 30 == 0) {
                repaint(*page.view, image);
                repaint(gpu, image);
            }
            // Tick 299 ends the 300th sample of this loop, and the reading there is the baseline.
            if (tick == 299)
                after300 = residentKiB();
        }
        // Signed, so a process that shrank after the baseline shows a negative figure.
        state.counters["rss_growth_kib"] = static_cast<double>(residentKiB() - after300);
    }
}
BENCHMARK(BM_ResidentGrowth)->Iterations(1)->Unit(benchmark::kSecond);

}
