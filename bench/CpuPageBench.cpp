// The CPU page offscreen at 1360 × 860 over this machine's recording and its 256-core widening: per
// sample in the split, all-cores and heat-map modes, the main thread's handlers (the store applying the
// sample and the page's coalesced refresh), the partial repaint and layout Qt runs after them, and the
// repaint of the whole visible page; opening the page, a mode switch, and the resident memory after 3,600
// samples against after 300.
// Run with QT_QPA_PLATFORM=offscreen.
#include "app/State/SamplingSession.hpp"
#include "app/Views/CPU/CPUPerformanceView.hpp"
#include "tests/app/Views/CPU/CPUTestData.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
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

// Times the paint and layout passes Qt runs after the page's handlers (an UpdateRequest repaints and
// flushes the window's dirty region; a LayoutRequest lays a widget out), so the handlers' own share can be
// told apart from them. Only outermost deliveries count: a layout inside a paint is the paint's.
class DeferredWork : public QObject {
public:
    DeferredWork() { QCoreApplication::instance()->installEventFilter(this); }
    ~DeferredWork() override { QCoreApplication::instance()->removeEventFilter(this); }

    Spent paint;
    Spent layout;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (inside_ || (type != QEvent::UpdateRequest && type != QEvent::LayoutRequest))
            return false;
        inside_ = true;
        const Spent spent = measure([&] { QCoreApplication::sendEvent(watched, event); });
        inside_ = false;
        Spent& bucket = type == QEvent::UpdateRequest ? paint : layout;
        bucket.wall += spent.wall;
        bucket.cpu += spent.cpu;
        return true;
    }

private:
    bool inside_ = false;
};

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
    // schedules with the paint and layout Qt runs after it; the time of each.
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
    Spent refreshed;
    Spent repaint;
    DeferredWork deferred;
    for (auto _ : state) {
        const auto [applied, processed] = page.tick();
        const Spent painted = page.repaint();
        storeHandlers.wall += applied.wall;
        storeHandlers.cpu += applied.cpu;
        refreshed.wall += processed.wall;
        refreshed.cpu += processed.cpu;
        repaint.wall += painted.wall;
        repaint.cpu += painted.cpu;
        state.SetIterationTime(applied.wall + processed.wall);
    }
    const double perIteration = 1000 / double(state.iterations());
    // The handlers: the store's signals, then the page's coalesced refresh (the event loop's pass after
    // the sample, less the paint and layout Qt runs in it, shown apart).
    const Spent pageHandlers{refreshed.wall - deferred.paint.wall - deferred.layout.wall,
                             refreshed.cpu - deferred.paint.cpu - deferred.layout.cpu};
    state.counters["handlers_ms"] = (storeHandlers.wall + pageHandlers.wall) * perIteration;
    state.counters["handlers_cpu_ms"] = (storeHandlers.cpu + pageHandlers.cpu) * perIteration;
    state.counters["store_cpu_ms"] = storeHandlers.cpu * perIteration;
    state.counters["page_cpu_ms"] = pageHandlers.cpu * perIteration;
    state.counters["layout_cpu_ms"] = deferred.layout.cpu * perIteration;
    // What Qt repaints of the window after the sample: the regions that changed.
    state.counters["update_ms"] = deferred.paint.wall * perIteration;
    state.counters["update_cpu_ms"] = deferred.paint.cpu * perIteration;
    // The whole visible page painted again.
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
