// The main window's chrome under a stream of samples, offscreen, over this machine's recording widened
// to 2,000 processes: the main thread's work per sample (the store's handlers and the repaint they
// schedule), and the resident memory after 3,600 samples against that after 300.
#include "app/State/SamplingSession.hpp"
#include "app/Views/MainWindowView.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <fstream>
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

    Chrome()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const test::Recording wide = test::withProcessCount(test::recordedTelemetry(), 2000);
        samples = preparedSamples(wide);
        recorded = test::makeRecordedStore(wide);
        (*recorded)->setLanguageSetting(AppLanguage::english);
        window = std::make_unique<MainWindowView>(**recorded, [] { });
        window->show();
        QCoreApplication::processEvents();
    }

    // One sample applied as the program applies it, and the repaint it schedules; the seconds each took.
    std::pair<double, double> tick()
    {
        TelemetryStore& store = **recorded;
        const PreparedSample& sample = samples[next++ % samples.size()];
        const auto start = std::chrono::steady_clock::now();
        store.applyBackendTick(store.sessionGeneration(), sample.bundle, sample.digest.byPID, sample.digest.topCPU,
            sample.digest.topMemory, std::nullopt);
        const auto applied = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        const auto painted = std::chrono::steady_clock::now();
        return {std::chrono::duration<double>(applied - start).count(),
            std::chrono::duration<double>(painted - applied).count()};
    }
};

void perSample(benchmark::State& state)
{
    Chrome chrome;
    for (int i = 0; i < 5; ++i)
        chrome.tick();
    double handlers = 0;
    double repaint = 0;
    for (auto _ : state) {
        const auto [applied, painted] = chrome.tick();
        handlers += applied;
        repaint += painted;
        state.SetIterationTime(applied + painted);
    }
    state.counters["handlers_ms"] = 1000 * handlers / double(state.iterations());
    state.counters["repaint_ms"] = 1000 * repaint / double(state.iterations());
}
BENCHMARK(perSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(300);

void residentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        Chrome chrome;
        for (int i = 0; i < 300; ++i)
            chrome.tick();
        const double after300 = residentMiB();
        for (int i = 300; i < 3600; ++i)
            chrome.tick();
        const double after3600 = residentMiB();
        state.counters["rss_after_300_MiB"] = after300;
        state.counters["rss_after_3600_MiB"] = after3600;
        state.counters["growth_MiB"] = after3600 - after300;
    }
}
BENCHMARK(residentGrowth)->Iterations(1)->Unit(benchmark::kSecond);

}
