// The quick palette offscreen over this machine's recording widened to 2,000 processes with 200
// listening sockets: a keystroke to results shown (the list rebuilt and painted once) for typical texts,
// a store sample while the palette shows, and a sample while it is hidden (which must build nothing).
#include "app/State/SamplingSession.hpp"
#include "app/Views/QuickZelkon/QuickZelkonView.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QListView>

#include <chrono>

using namespace orvantis;

namespace {

struct PreparedSample {
    TelemetryTickBundle bundle;
    ProcessDigest digest;
};

// 200 sockets owned by processes of the sample, some of them on ports containing "80".
std::vector<ListeningPortEntry> sockets(const std::vector<ProcessEntry>& processes)
{
    std::vector<ListeningPortEntry> out;
    for (std::size_t i = 0; i < 200 && i * 10 < processes.size(); ++i) {
        const ProcessEntry& owner = processes[i * 10];
        ListeningPortEntry socket;
        socket.id = "tcp-" + std::to_string(i);
        socket.port = static_cast<std::uint16_t>(i % 5 == 0 ? 8000 + i : 3000 + i * 7);
        socket.pid = owner.pid;
        socket.processName = owner.name;
        socket.isTCP = i % 7 != 0;
        out.push_back(std::move(socket));
    }
    return out;
}

struct Palette {
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<QuickZelkonView> view;
    std::vector<PreparedSample> samples;
    std::size_t next = 0;

    Palette()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        test::Recording wide = test::withProcessCount(test::recordedTelemetry(), 2000);
        for (TelemetryTickBundle& bundle : wide.samples) {
            bundle.ports = sockets(bundle.processes.value_or(std::vector<ProcessEntry> {}));
            samples.push_back({ bundle, digestProcesses(bundle.processes.value_or(std::vector<ProcessEntry> {})) });
        }
        recorded = test::makeRecordedStore(wide);
        (*recorded)->setLanguageSetting(AppLanguage::english);
        apply();
        view = std::make_unique<QuickZelkonView>(**recorded, [] { }, [] { }, [] { });
        view->show();
        QCoreApplication::processEvents();
    }

    void apply()
    {
        TelemetryStore& store = **recorded;
        const PreparedSample& sample = samples[next++ % samples.size()];
        store.applyBackendTick(store.sessionGeneration(), sample.bundle, sample.digest.byPID, sample.digest.topCPU,
            sample.digest.topMemory, std::nullopt);
    }
};

Palette& palette()
{
    static Palette shared;
    return shared;
}

void keystroke(benchmark::State& state, const char* query)
{
    Palette& p = palette();
    const QString text = QString::fromUtf8(query);
    for (auto _ : state) {
        p.view->setQuery(text);
        p.view->resultList()->viewport()->repaint();
    }
    state.counters["rows"] = double(p.view->results().size());
}
BENCHMARK_CAPTURE(keystroke, empty, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, port, ":80")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, kill, "kill")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, killName, "kill chrome")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, letter, "a")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, miss, "zzqqxx")->Unit(benchmark::kMillisecond);

// A sample's store update and the one rebuild it schedules, with "kill" typed.
void sampleWhileShown(benchmark::State& state)
{
    Palette& p = palette();
    p.view->setQuery(QStringLiteral("kill"));
    for (auto _ : state) {
        p.apply();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(sampleWhileShown)->Unit(benchmark::kMillisecond);

// The same with the palette hidden; "builds" counts list builds, which must stay 0.
void sampleWhileHidden(benchmark::State& state)
{
    Palette& p = palette();
    p.view->hide();
    const int before = p.view->buildCount();
    for (auto _ : state) {
        p.apply();
        QCoreApplication::processEvents();
    }
    state.counters["builds"] = double(p.view->buildCount() - before);
    p.view->show();
}
BENCHMARK(sampleWhileHidden)->Unit(benchmark::kMillisecond);

}
