// The main window's chrome under a stream of samples, offscreen, over this machine's recording widened
// to 2,000 processes: the main thread's work per sample (the store's handlers and the repaint they
// schedule), and the resident memory after 3,600 samples against that after 300. Each figure is given
// for the window as it opens, on the overview page, and for the chrome alone (the page hidden, so that
// only the sidebar, toolbar and banner follow the samples). Wall time and the main thread's CPU time.
// quietSystemPage gives the same per sample for the window on the system information page with this
// machine's own processes, samples a second apart.
#include "app/State/SamplingSession.hpp"
#include "app/Views/MainWindowView.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace orvantis;

namespace {

struct PreparedSample {
    TelemetryTickBundle bundle;
    ProcessDigest digest;
};

// The digest is made on the sampling thread in the program, so it is made here before timing.
std::vector<PreparedSample> preparedSamples(const test::Recording& recording)
{
    std::vector<PreparedSample> samples;
    for (const auto& bundle : recording.samples)
        samples.push_back({bundle, digestProcesses(bundle.processes.value_or(std::vector<ProcessEntry>{}))});
    return samples;
}

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Chrome {
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<MainWindowView> window;
    std::vector<PreparedSample> samples;
    std::size_t next = 0;

    explicit Chrome(bool pageShown, std::optional<NavSection> section = std::nullopt, std::size_t processes = 2000)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        test::Recording recording = processes > 0
            ? test::withProcessCount(test::recordedTelemetry(), processes)
            : test::recordedTelemetry();
        // Up for less than a day, as a desktop mostly is: the uptime shows its seconds.
        recording.hardware.bootTime = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
            - std::chrono::hours(3);
        samples = preparedSamples(recording);
        recorded = test::makeRecordedStore(recording);
        (*recorded)->setLanguageSetting(AppLanguage::english);
        if (section)
            (*recorded)->setSelectedSection(*section);
        window = std::make_unique<MainWindowView>(**recorded, [] { });
        window->show();
        if (!pageShown)
            window->page()->hide();
        QCoreApplication::processEvents();
    }

    struct Times {
        double applied;
        double painted;
        double appliedCPU;
        double paintedCPU;
    };

    // One sample applied as the program applies it, and the repaint it schedules; the seconds each took.
    Times tick()
    {
        TelemetryStore& store = **recorded;
        // The program moves the sample over from the sampling thread: the copy is made before timing.
        PreparedSample sample = samples[next++ % samples.size()];
        const double startCPU = threadSeconds();
        const auto start = std::chrono::steady_clock::now();
        store.applyBackendTick(store.sessionGeneration(), std::move(sample.bundle), std::move(sample.digest.byPID),
            std::move(sample.digest.topCPU), std::move(sample.digest.topMemory), std::nullopt);
        const auto applied = std::chrono::steady_clock::now();
        const double appliedCPU = threadSeconds();
        QCoreApplication::processEvents();
        const auto painted = std::chrono::steady_clock::now();
        const double paintedCPU = threadSeconds();
        return {std::chrono::duration<double>(applied - start).count(),
            std::chrono::duration<double>(painted - applied).count(), appliedCPU - startCPU, paintedCPU - appliedCPU};
    }
};

void perSample(benchmark::State& state)
{
    Chrome chrome(state.range(0) != 0);
    for (int i = 0; i < 5; ++i)
        chrome.tick();
    double handlers = 0;
    double repaint = 0;
    double cpu = 0;
    for (auto _ : state) {
        const Chrome::Times times = chrome.tick();
        handlers += times.applied;
        repaint += times.painted;
        cpu += times.appliedCPU + times.paintedCPU;
        state.SetIterationTime(times.applied + times.painted);
    }
    const double count = double(state.iterations());
    state.counters["handlers_ms"] = 1000 * handlers / count;
    state.counters["repaint_ms"] = 1000 * repaint / count;
    state.counters["cpu_ms"] = 1000 * cpu / count;
}
// 1: the window with its overview page; 0: the chrome alone.
BENCHMARK(perSample)->ArgName("page")->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

// The window on the system information page, the page that shows nothing new, with this machine's own
// processes: what the window costs a quiet desktop each second. Samples come a second apart, as in the
// program, so the texts that follow the clock (the uptime) change as often as they would.
void quietSystemPage(benchmark::State& state)
{
    Chrome chrome(true, NavSection::systemInfo, 0);
    const auto nextSecond = [] {
        const auto now = std::chrono::system_clock::now();
        const auto second = std::chrono::ceil<std::chrono::seconds>(now);
        std::this_thread::sleep_until(second + std::chrono::milliseconds(20));
    };
    for (int i = 0; i < 3; ++i) {
        nextSecond();
        chrome.tick();
    }
    double cpu = 0;
    double handlersCPU = 0;
    for (auto _ : state) {
        nextSecond();
        const Chrome::Times times = chrome.tick();
        handlersCPU += times.appliedCPU;
        cpu += times.appliedCPU + times.paintedCPU;
        state.SetIterationTime(times.applied + times.painted);
    }
    state.counters["cpu_ms"] = 1000 * cpu / double(state.iterations());
    state.counters["handlers_cpu_ms"] = 1000 * handlersCPU / double(state.iterations());
}
BENCHMARK(quietSystemPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void residentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        Chrome chrome(state.range(0) != 0);
        for (int i = 0; i < 300; ++i)
            chrome.tick();
        const double after300 = residentMiB();
        for (int i = 300; i < 1800; ++i)
            chrome.tick();
        // The flight recorder's ring holds the last 1,800 frames: from here on nothing should grow.
        const double after1800 = residentMiB();
        for (int i = 1800; i < 3600; ++i)
            chrome.tick();
        const double after3600 = residentMiB();
        state.counters["rss_after_300_MiB"] = after300;
        state.counters["rss_after_3600_MiB"] = after3600;
        state.counters["rss_after_1800_MiB"] = after1800;
        state.counters["growth_MiB"] = after3600 - after300;
        state.counters["growth_after_ring_MiB"] = after3600 - after1800;
    }
}
// 1: the window with its overview page; 0: the chrome alone.
BENCHMARK(residentGrowth)->ArgName("page")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}
