// The CPU page offscreen at 1360 × 860 over this machine's recording and its 256-core widening: per
// sample in the split, all-cores and heat-map modes, the main thread's handlers (the store applying the
// sample, shown apart, and the page's coalesced refresh) and the repaint of the visible page; opening the page, a
// mode switch, and the resident memory after 3,600 samples against after 300.
// Run with QT_QPA_PLATFORM=offscreen.
#include "app/State/SamplingSession.hpp"
#include "app/Views/CPU/CPUPerformanceView.hpp"
#include "tests/app/Views/CPU/CPUTestData.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <ctime>
#include <fstream>
#include <unistd.h>

using namespace orvantis;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The main thread's CPU time: other programs on a shared machine stretch wall time, not this.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Wall and main-thread CPU seconds of one step.
struct Spent {
    double wall = 0;
    double cpu = 0;
};

template <typename Step>
Spent measure(Step&& step)
{
    const auto start = Clock::now();
    const double startCpu = threadSeconds();
    step();
    return {seconds(start, Clock::now()), threadSeconds() - startCpu};
}

struct PreparedSample {
    TelemetryTickBundle bundle;
    ProcessDigest digest;
};

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Page {
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<CPUPerformanceView> view;
    std::vector<PreparedSample> samples;
    std::size_t next = 0;
    QImage image{QSize(1360, 860), QImage::Format_ARGB32_Premultiplied};

    Page(int cores, CPUMode mode)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const test::Recording recording = test::coresRecording(cores);
        for (const auto& bundle : recording.samples)
            samples.push_back({bundle, digestProcesses(bundle.processes.value_or(std::vector<ProcessEntry>{}))});
        recorded = test::makeRecordedStore(recording);
        (*recorded)->setLanguageSetting(AppLanguage::english);
        // A full history and per-core history, as after a minute of sampling.
        for (int i = 0; i < 60; ++i)
            tick();
        view = open(mode);
    }

    std::unique_ptr<CPUPerformanceView> open(CPUMode mode)
    {
        auto made = std::make_unique<CPUPerformanceView>(**recorded);
        made->resize(1360, 860);
        made->setMode(mode);
        made->show();
        QCoreApplication::processEvents();
        return made;
    }

    // One sample applied as the program applies it (the store's handlers), then the page's refresh it
    // schedules; the time of each.
    std::pair<Spent, Spent> tick()
    {
        TelemetryStore& store = **recorded;
        const PreparedSample& sample = samples[next++ % samples.size()];
        const Spent applied = measure([&] {
            store.applyBackendTick(store.sessionGeneration(), sample.bundle, sample.digest.byPID,
                                   sample.digest.topCPU, sample.digest.topMemory, std::nullopt);
        });
        const Spent refreshed = measure([] { QCoreApplication::processEvents(); });
        return {applied, refreshed};
    }

    Spent repaint()
    {
        return measure([this] {
            image.fill(Qt::transparent);
            view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        });
    }
};

void perSample(benchmark::State& state)
{
    Page page(static_cast<int>(state.range(0)), static_cast<CPUMode>(state.range(1)));
    Spent storeHandlers;
    Spent pageHandlers;
    Spent repaint;
    for (auto _ : state) {
        const auto [applied, refreshed] = page.tick();
        const Spent painted = page.repaint();
        storeHandlers.wall += applied.wall;
        storeHandlers.cpu += applied.cpu;
        pageHandlers.wall += refreshed.wall;
        pageHandlers.cpu += refreshed.cpu;
        repaint.wall += painted.wall;
        repaint.cpu += painted.cpu;
        state.SetIterationTime(refreshed.wall + painted.wall);
    }
    const double perIteration = 1000 / double(state.iterations());
    state.counters["store_ms"] = storeHandlers.wall * perIteration;
    state.counters["store_cpu_ms"] = storeHandlers.cpu * perIteration;
    state.counters["page_ms"] = pageHandlers.wall * perIteration;
    state.counters["page_cpu_ms"] = pageHandlers.cpu * perIteration;
    state.counters["repaint_ms"] = repaint.wall * perIteration;
    state.counters["repaint_cpu_ms"] = repaint.cpu * perIteration;
    state.SetLabel(std::to_string(state.range(0)) + " cores, " + std::string(localizedTitle(static_cast<CPUMode>(state.range(1)), ResolvedLanguage::en)));
}
BENCHMARK(perSample)
    ->ArgsProduct({{8, 256},
                   {static_cast<int>(CPUMode::split), static_cast<int>(CPUMode::allCores),
                    static_cast<int>(CPUMode::heatmap)}})
    ->UseManualTime()
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// Building and showing the page with its first refresh and paint.
void pageOpen(benchmark::State& state)
{
    Page page(256, CPUMode::split);
    page.view.reset();
    double cpu = 0;
    for (auto _ : state) {
        const Spent spent = measure([&] {
            page.view = page.open(CPUMode::split);
            page.repaint();
        });
        state.SetIterationTime(spent.wall);
        cpu += spent.cpu;
        page.view.reset();
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
}
BENCHMARK(pageOpen)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// From one mode to the next, laid out and painted.
void modeSwitch(benchmark::State& state)
{
    Page page(256, CPUMode::split);
    const CPUMode cycle[] = {CPUMode::allCores, CPUMode::heatmap, CPUMode::overall, CPUMode::split};
    std::size_t step = 0;
    double cpu = 0;
    for (auto _ : state) {
        const Spent spent = measure([&] {
            page.view->setMode(cycle[step++ % 4]);
            QCoreApplication::processEvents();
            page.repaint();
        });
        state.SetIterationTime(spent.wall);
        cpu += spent.cpu;
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
}
BENCHMARK(modeSwitch)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void residentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        Page page(256, CPUMode::split);
        for (int i = 0; i < 300; ++i) {
            page.tick();
            if (i % 30 == 0)
                page.repaint();
        }
        const double after300 = residentMiB();
        for (int i = 300; i < 3600; ++i) {
            page.tick();
            if (i % 30 == 0)
                page.repaint();
        }
        const double after3600 = residentMiB();
        state.counters["rss_after_300_MiB"] = after300;
        state.counters["rss_after_3600_MiB"] = after3600;
        state.counters["growth_MiB"] = after3600 - after300;
    }
}
BENCHMARK(residentGrowth)->Iterations(1)->Unit(benchmark::kSecond);

}
