// The system information page offscreen over a recorded laptop with 24 shown sensors and 5 fans: the
// main thread's work per applied sample (the store's handlers, the page's one refresh and the repaint
// it schedules), the page made to its first paint, and the resident memory after 3,600 samples against
// that after 300. Run with QT_QPA_PLATFORM=offscreen; in a sanitizer build with
// ASAN_OPTIONS=quarantine_size_mb=0:max_malloc_fill_size=0:detect_leaks=0, or the allocator's quarantine
// and fill dominate both the times and the memory.
#include "app/State/SamplingSession.hpp"
#include "app/Views/SystemInfo/SystemInfoView.hpp"
#include "tests/app/Views/SystemInfo/SystemInfoTestData.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <fstream>
#include <unistd.h>

using namespace orvantis;

namespace {

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// 30 sensors (24 shown) and 5 fans, read by the real collector from a made tree.
test::Recording benchRecording()
{
    test::Recording recording = test::laptopRecording();
    test::TemporaryFolder tree;
    test::writeSensorTree(tree, 30, {1800, 2400, 3000, 3600, 4200});
    return test::withThermal(std::move(recording), ThermalSensorsCollector::sample(std::nullopt, tree.path()));
}

struct Page {
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<SystemInfoView> view;
    std::vector<TelemetryTickBundle> samples;
    std::size_t next = 0;

    Page()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const test::Recording recording = benchRecording();
        samples = recording.samples;
        for (TelemetryTickBundle& sample : samples)
            sample.processes.reset();
        recorded = test::makeRecordedStore(recording);
        (*recorded)->setLanguageSetting(AppLanguage::english);
        view = std::make_unique<SystemInfoView>(**recorded);
        view->resize(1094, 1500);
        view->show();
        QCoreApplication::processEvents();
    }

    struct Seconds {
        double handlers = 0;
        double refresh = 0;
        double repaint = 0;
        double total() const { return handlers + refresh + repaint; }
    };

    // One sample as the program applies it, every temperature and fan speed moved so each tile changes:
    // the store's handlers, the page's refresh (run here rather than on the next turn, so it is timed on
    // its own) and the repaint it schedules.
    Seconds tick()
    {
        TelemetryStore& store = **recorded;
        TelemetryTickBundle sample = samples[next % samples.size()];
        const double step = double(next % 5);
        ++next;
        if (sample.thermal) {
            for (TemperatureSensorReading& reading : sample.thermal->sensors)
                reading.celsius += step;
            for (FanReading& fan : sample.thermal->fans)
                fan.currentRPM += 50 * step;
        }
        using Clock = std::chrono::steady_clock;
        const auto seconds = [](Clock::time_point from, Clock::time_point to) {
            return std::chrono::duration<double>(to - from).count();
        };
        const auto start = Clock::now();
        store.applyBackendTick(store.sessionGeneration(), std::move(sample), std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt);
        const auto applied = Clock::now();
        view->refreshNow();
        const auto refreshed = Clock::now();
        QCoreApplication::processEvents();
        const auto painted = Clock::now();
        return {seconds(start, applied), seconds(applied, refreshed), seconds(refreshed, painted)};
    }
};

void perSample(benchmark::State& state)
{
    Page page;
    for (int i = 0; i < 5; ++i)
        page.tick();
    Page::Seconds sum;
    for (auto _ : state) {
        const Page::Seconds one = page.tick();
        sum.handlers += one.handlers;
        sum.refresh += one.refresh;
        sum.repaint += one.repaint;
        state.SetIterationTime(one.total());
    }
    const double count = double(state.iterations());
    state.counters["handlers_ms"] = 1000 * sum.handlers / count;
    state.counters["refresh_ms"] = 1000 * sum.refresh / count;
    state.counters["repaint_ms"] = 1000 * sum.repaint / count;
}
BENCHMARK(perSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void firstPaint(benchmark::State& state)
{
    Page page;
    page.view.reset();
    QImage image(QSize(1094, 1500), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto view = std::make_unique<SystemInfoView>(**page.recorded);
        view->resize(1094, 1500);
        view->show();
        view->render(&image);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(firstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void residentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        Page page;
        for (int i = 0; i < 300; ++i)
            page.tick();
        const double after300 = residentMiB();
        for (int i = 300; i < 3600; ++i)
            page.tick();
        const double after3600 = residentMiB();
        state.counters["rss_after_300_MiB"] = after300;
        state.counters["rss_after_3600_MiB"] = after3600;
        state.counters["growth_MiB"] = after3600 - after300;
    }
}
BENCHMARK(residentGrowth)->Iterations(1)->Unit(benchmark::kSecond);

}
