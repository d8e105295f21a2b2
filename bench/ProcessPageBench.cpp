// The process page offscreen over the real store replaying a recording of 2,000 processes, the inspector
// on a process with 50 children: the page's main-thread work per sample, opening the inspector with a
// 200-variable context, expanding those variables, and the memory after 3,600 samples against 300.
// Run with QT_QPA_PLATFORM=offscreen.
#include "app/State/TelemetryStore.hpp"
#include "app/Views/Processes/DeveloperContextSection.hpp"
#include "app/Views/Processes/ProcessInspectorView.hpp"
#include "app/Views/Processes/ProcessesView.hpp"
#include "tests/app/support/RecordedStore.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <fstream>
#include <random>

using namespace orvantis;

namespace {

constexpr std::size_t processCount = 2000;
constexpr std::size_t childCount = 50;

// Finds the line starting with "VmRSS:" and parses what follows: stol skips the padding and stops
// at the unit, so "VmRSS:   51200 kB" gives 51200. Without such a line the result is 0.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

ProcessDeveloperContext bigContext(std::int32_t pid)
{
    ProcessDeveloperContext context;
    context.pid = pid;
    context.workingDirectory = "/home/dev/src/service";
    context.projectBadge = "service";
    context.commandLine = "/usr/bin/python3 -m service --workers 8";
    for (int i = 0; i < 200; ++i) {
        // Counting from 1000 keeps the keys unique and their numbers four digits long: i = 0 gives
        // SECRET_TOKEN_1000, i = 1 gives VARIABLE_1001.
        const std::string key = (i % 10 == 0 ? "SECRET_TOKEN_" : "VARIABLE_") + std::to_string(1000 + i);
        // Value lengths run from 40 to 129 characters and start over at i = 90. The last field is
        // true for every tenth variable, the same 20 that get the SECRET_TOKEN_ prefix.
        context.environment.push_back({key, key, std::string(40 + i % 90, 'v'), i % 10 == 0});
    }
    return context;
}

// The view is built on a reference to the store, so it is declared after it: members are destroyed
// in reverse order, and the view goes first.
struct Page {
    std::unique_ptr<test::RecordedStore> recorded;
    std::unique_ptr<ProcessesView> view;
    std::vector<ProcessEntry> processes;
    std::int32_t parent = 0;
    // A fixed seed gives the same sequence of loads on every run.
    std::mt19937 random{11};
    int tick = 0;

    Page()
    {
        recorded = test::makeRecordedStore(test::withProcessCount(test::recordedTelemetry(), processCount));
        TelemetryStore& store = **recorded;
        store.setLanguageSetting(AppLanguage::english);
        store.setSelectedSection(NavSection::processes);
        store.setProcessDisplayMode(ProcessDisplayMode::tree);
        store.start();
        test::waitUntil([&] { return store.processes().size() >= processCount && store.history().size() >= 5; }, std::chrono::seconds(60));
        // From here on the benchmark is the one publishing samples, so the edited process list
        // below is not replaced by a replayed one.
        store.stop();
        // Samples already posted by the session run now, not inside a timed step.
        QElapsedTimer drain;
        drain.start();
        while (drain.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        processes = store.processes();
        parent = processes.front().pid;
        // Starts at 1 because entry 0 is the parent itself; entries 1 to 50 become its children.
        for (std::size_t i = 1; i <= childCount && i < processes.size(); ++i)
            processes[i].ppid = parent;
        // The changed parents reach the store and its displayed rows before the view is created,
        // so the first layout already has them.
        store.setProcesses(processes);
        store.recomputeDisplayedProcesses();
        view = std::make_unique<ProcessesView>(store);
        view->resize(1360, 860);
        view->show();
        QCoreApplication::processEvents();
    }

    TelemetryStore& store() { return **recorded; }

    // One sample's worth of changes to what the page shows, as the tick publishes them.
    void publishSample()
    {
        std::uniform_real_distribution<double> load(0, 100);
        for (ProcessEntry& entry : processes) {
            entry.cpuPercentRaw = load(random);
            // A raw load of 80 becomes 10.
            entry.cpuPercentNormalized = entry.cpuPercentRaw / 8;
        }
        store().setProcesses(processes);
        // A copy is edited and then moved back through the setter, so the change goes through the
        // store's own update path.
        std::map<Pid, std::vector<ProcessSamplePoint>> history = store().selectedProcessHistory();
        std::vector<ProcessSamplePoint>& points = history[parent];
        points.push_back({load(random), 100 + load(random), load(random) / 10});
        // Each call adds one point, so dropping the oldest one is enough to stay within the
        // capacity.
        if (points.size() > TelemetryStore::processHistoryCapacity)
            points.erase(points.begin());
        store().setSelectedProcessHistory(std::move(history));
        // The count cycles through 2000, 2001 and 2002, so it differs from the previous one at
        // each sample.
        store().setProcessCount(static_cast<std::int64_t>(processCount) + tick++ % 3);
    }

    // Opens the inspector on the parent in two steps: the refresh shows the selection first, then
    // the context is handed over as if its loading had just finished.
    void inspect()
    {
        store().setInspectedProcessID(parent);
        view->refreshNow();
        store().setIsLoadingDeveloperContext(false);
        store().setInspectedDeveloperContext(bigContext(parent));
    }
};

void BM_InspectorSample(benchmark::State& state)
{
    Page page;
    page.inspect();
    for (auto _ : state) {
        // The cost of changing the store stays out of the result; the refresh alone is timed.
        state.PauseTiming();
        page.publishSample();
        state.ResumeTiming();
        page.view->refreshNow();
    }
}
BENCHMARK(BM_InspectorSample)->Unit(benchmark::kMillisecond);

void BM_OpenInspectorWithContext(benchmark::State& state)
{
    Page page;
    // The first opening loads fonts and the icon theme once for the whole program.
    page.inspect();
    // Closes the inspector again so that the first timed iteration starts from the closed state,
    // like the later ones.
    page.store().setInspectedProcessID(std::nullopt);
    page.view->refreshNow();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        page.inspect();
        QCoreApplication::processEvents();
        // Closing is needed before the next opening but is not part of the measurement.
        state.PauseTiming();
        page.store().setInspectedProcessID(std::nullopt);
        page.view->refreshNow();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenInspectorWithContext)->Unit(benchmark::kMillisecond);

void BM_ExpandEnvironment(benchmark::State& state)
{
    Page page;
    page.inspect();
    // The panel's slide-in is over before a user could reach the toggle.
    while (page.view->isMoving())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    DeveloperContextSection* section = page.view->inspector()->contextSection();
    // The first expansion loads the monospaced font once for the whole program.
    QElapsedTimer first;
    first.start();
    section->setEnvExpanded(true);
    QCoreApplication::processEvents();
    // Measured by hand because it happens before the loop; nanoseconds divided by 1e6 give
    // milliseconds.
    state.counters["first_ms"] = static_cast<double>(first.nsecsElapsed()) / 1e6;
    section->setEnvExpanded(false);
    QCoreApplication::processEvents();
    // These split the iteration time in two: the expanding call itself, and the event processing
    // that follows it.
    double buildMs = 0;
    double layoutMs = 0;
    for (auto _ : state) {
        QElapsedTimer part;
        part.start();
        section->setEnvExpanded(true);
        buildMs += static_cast<double>(part.nsecsElapsed()) / 1e6;
        part.restart();
        QCoreApplication::processEvents();
        layoutMs += static_cast<double>(part.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        section->setEnvExpanded(false);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // Averages over the iterations: a sum of 24 ms over 8 iterations reports 3 ms.
    state.counters["build_ms"] = buildMs / static_cast<double>(state.iterations());
    state.counters["layout_paint_ms"] = layoutMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExpandEnvironment)->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_ResidentGrowth(benchmark::State& state)
{
    for (auto _ : state) {
        Page page;
        page.inspect();
        long after300 = 0;
        for (int sample = 0; sample < 3600; ++sample) {
            page.publishSample();
            page.view->refreshNow();
            // Queued events are delivered at every 60th sample, so 60 times in the run.
            if (sample % 60 == 0)
                QCoreApplication::processEvents();
            // Samples count from 0, so index 299 is the 300th.
            if (sample == 299)
                after300 = residentKiB();
        }
        // Growth over the last 3,300 samples, which leaves out what the page allocates while
        // warming up.
        state.counters["rss_growth_kib"] = static_cast<double>(residentKiB() - after300);
    }
}
// One iteration is already the whole run of 3,600 samples.
BENCHMARK(BM_ResidentGrowth)->Iterations(1)->Unit(benchmark::kSecond);

}
